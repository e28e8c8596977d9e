#include "platform/FileContents.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quadmesh {
namespace {

constexpr std::size_t kReadStep = std::size_t{4} << 20;
// A stream's memory starts at this size and at least doubles when it grows.
constexpr std::size_t kFirstCapacity = std::size_t{64} << 10;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

// The bytes live in an anonymous mapping: a plain file's is made at its size;
// a stream's grows in place (mremap), so it is never copied as it grows and
// untouched pages cost nothing.
bool FileContents::Reserve(std::size_t capacity) {
  if (capacity == 0) return true;
  void* block = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (block == MAP_FAILED) return false;
  data_ = static_cast<std::uint8_t*>(block);
  capacity_ = capacity;
  return true;
}

bool FileContents::Grow(std::size_t capacity) {
  if (data_ == nullptr) return Reserve(capacity);
  void* block = ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
  if (block == MAP_FAILED) return false;
  data_ = static_cast<std::uint8_t*>(block);
  capacity_ = capacity;
  return true;
}

FileContents::~FileContents() {
  if (data_ != nullptr) ::munmap(data_, capacity_);
}

// Reads until `end` bytes are held or the file ends, growing the memory as the
// bytes arrive; 0, or the errno of a failure.
int FileContents::ReadUpTo(int fd, std::size_t end) {
  bool ended = false;
  while (size_ < end && !ended)
    if (const int error = ReadSome(fd, end, ended); error != 0) return error;
  return 0;
}

// One read towards `end`; `ended` when the file has no more.
int FileContents::ReadSome(int fd, std::size_t end, bool& ended) {
  if (size_ == capacity_) {
    const std::size_t wanted =
        std::max({size_ + std::min(kReadStep, end - size_), 2 * capacity_, kFirstCapacity});
    if (!Grow(std::min(wanted, end))) return ENOMEM;
  }
  const ssize_t got =
      ::read(fd, data_ + size_, std::min({kReadStep, end - size_, capacity_ - size_}));
  if (got < 0) return errno == EINTR ? 0 : errno;
  ended = got == 0;
  size_ += static_cast<std::size_t>(got);
  return 0;
}

FileContents::ReadResult FileContents::ReadPlainFile(const std::string& path) {
  // Non-blocking, so that a FIFO with no writer is refused rather than waited for.
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return {nullptr, errno};
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return {nullptr, errno};
  if (!S_ISREG(info.st_mode)) return {nullptr, S_ISDIR(info.st_mode) ? EISDIR : ENODEV};
  std::shared_ptr<FileContents> contents(new FileContents);
  const auto size = static_cast<std::size_t>(info.st_size);
  if (!contents->Reserve(size)) return {nullptr, ENOMEM};
  // A file cut short meanwhile yields fewer bytes; one that grew, its first `size`.
  if (const int error = contents->ReadUpTo(fd.get(), size); error != 0) return {nullptr, error};
  return {std::move(contents), 0};
}

// Asks `extent` after each stretch read. While the content's end is unknown,
// each stretch is at least a quarter of what is held, so a finder that walks
// everything held is asked only a few dozen times however long the stream.
FileContents::ReadResult FileContents::ReadStream(int fd, std::uint64_t limit,
                                                  const StreamExtentFinder& extent) {
  std::shared_ptr<FileContents> contents(new FileContents);
  // One byte more than the limit tells a stream at the limit from a longer one.
  const std::uint64_t most = limit + 1;
  for (bool ended = false; !ended;) {
    const StreamExtent want = extent(contents->Bytes());
    const std::uint64_t size = contents->size_;
    if (want.known && want.bytes <= size) {
      contents->size_ = static_cast<std::size_t>(want.bytes);  // what follows is no part of it
      break;
    }
    // A content larger than the limit is left to the reader, whose header check
    // refuses it, rather than read for nothing.
    if (want.known && want.bytes > limit) break;
    const std::uint64_t target =
        want.known ? want.bytes : std::min(std::max({want.bytes, size + size / 4, size + 1}), most);
    while (contents->size_ < target && !ended)
      if (const int error = contents->ReadSome(fd, static_cast<std::size_t>(target), ended);
          error != 0)
        return {nullptr, error};
    if (contents->size_ > limit) return {nullptr, EFBIG};
  }
  // The last stretch may have gone past an end it then made known.
  if (const StreamExtent last = extent(contents->Bytes());
      last.known && last.bytes < contents->size_)
    contents->size_ = static_cast<std::size_t>(last.bytes);
  return {std::move(contents), 0};
}

}  // namespace quadmesh
