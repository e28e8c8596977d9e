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

// Whether the bytes held so far could begin a file with one of the signatures.
bool StartsOne(const std::uint8_t* data, std::size_t size,
               std::span<const std::string_view> signatures) {
  if (signatures.empty()) return true;
  return std::ranges::any_of(signatures, [&](std::string_view signature) {
    return std::memcmp(data, signature.data(), std::min(size, signature.size())) == 0;
  });
}

}  // namespace

// The bytes live in an anonymous mapping reserved at the largest size they may
// reach: untouched pages cost nothing, and a stream never has to be copied to a
// larger buffer as it grows.
bool FileContents::Reserve(std::size_t capacity) {
  if (capacity == 0) return true;
  void* block = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (block == MAP_FAILED) return false;
  data_ = static_cast<std::uint8_t*>(block);
  capacity_ = capacity;
  return true;
}

FileContents::~FileContents() {
  if (data_ != nullptr) ::munmap(data_, capacity_);
}

// Reads until `end` bytes are held or the file ends; 0, or the errno of a failure.
int FileContents::ReadUpTo(int fd, std::size_t end, std::span<const std::string_view> signatures) {
  while (size_ < end) {
    const ssize_t got = ::read(fd, data_ + size_, std::min(kReadStep, end - size_));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    size_ += static_cast<std::size_t>(got);
    if (!StartsOne(data_, size_, signatures)) return 0;
  }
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
  if (const int error = contents->ReadUpTo(fd.get(), size, {}); error != 0) return {nullptr, error};
  return {std::move(contents), 0};
}

FileContents::ReadResult FileContents::ReadStream(int fd, std::uint64_t limit,
                                                  std::span<const std::string_view> signatures) {
  std::shared_ptr<FileContents> contents(new FileContents);
  // One byte more than the limit tells a stream at the limit from a longer one.
  if (!contents->Reserve(static_cast<std::size_t>(limit) + 1)) return {nullptr, ENOMEM};
  if (const int error = contents->ReadUpTo(fd, contents->capacity_, signatures); error != 0)
    return {nullptr, error};
  if (contents->size_ > limit) return {nullptr, EFBIG};
  return {std::move(contents), 0};
}

}  // namespace quadmesh
