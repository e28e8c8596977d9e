/*
 * Opens a file read-only, checks that it is a regular file whose size fits size_t, and maps it
 * privately. The descriptor is closed on every return, and the mapping stays until the last
 * shared_ptr releases the MappedFile.
 */
#include "forms/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>

namespace forms {
namespace {

// Closes the descriptor on every path out of Open; the mapping does not need it.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

int NotRegularFileError(mode_t mode) { return S_ISDIR(mode) ? EISDIR : ENODEV; }

}  // namespace

MappedFile::OpenResult MappedFile::Open(const std::string& path) {
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  // Each failure result is built before fd's destructor closes the descriptor, so close cannot
  // overwrite the errno reported.
  if (fd.get() < 0) return {nullptr, errno};
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return {nullptr, errno};
  if (!S_ISREG(info.st_mode)) return {nullptr, NotRegularFileError(info.st_mode)};
  // st_size is 64-bit; refuse rather than truncate where size_t is narrower.
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > std::numeric_limits<std::size_t>::max()) return {nullptr, EFBIG};
  // A zero-length file is kept unmapped with a null pointer, since mmap refuses a length of zero;
  // the destructor skips munmap for it.
  if (size == 0) return {std::shared_ptr<const MappedFile>(new MappedFile(nullptr, 0)), 0};
  void* data = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd.get(), 0);
  // mmap reports failure with MAP_FAILED, not null.
  if (data == MAP_FAILED) return {nullptr, errno};
  auto* file =
      new MappedFile(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size));
  return {std::shared_ptr<const MappedFile>(file), 0};
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

}  // namespace forms
