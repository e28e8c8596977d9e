#include "platform/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>

#include "platform/MappingGuard.h"

namespace quadmesh {
namespace {

int NotRegularFileError(mode_t mode) { return S_ISDIR(mode) ? EISDIR : ENODEV; }

// Opening a FIFO for reading waits for a writer unless it is non-blocking; the
// flag is dropped again once the file is known to be a plain one.
int OpenWithoutWaiting(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

MappedFile::OpenResult Failure(int fd, int error) {
  if (fd >= 0) ::close(fd);
  return {nullptr, error};
}

}  // namespace

MappedFile::OpenResult MappedFile::Open(const std::string& path) {
  const int fd = OpenWithoutWaiting(path);
  if (fd < 0) return {nullptr, errno};
  return Map(fd);
}

MappedFile::OpenResult MappedFile::OpenDescriptor(int fd) {
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return {nullptr, errno};
  return Map(own);
}

MappedFile::OpenResult MappedFile::Map(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return Failure(fd, errno);
  if (!S_ISREG(info.st_mode)) return Failure(fd, NotRegularFileError(info.st_mode));
  // st_size is 64-bit; refuse rather than truncate where size_t is narrower.
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > std::numeric_limits<std::size_t>::max()) return Failure(fd, EFBIG);
  if (size == 0)
    return {std::shared_ptr<const MappedFile>(new MappedFile(fd, nullptr, 0, info)), 0};
  void* data = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
  if (data == MAP_FAILED) return Failure(fd, errno);
  auto* file = new MappedFile(fd, static_cast<const std::uint8_t*>(data),
                              static_cast<std::size_t>(size), info);
  return {std::shared_ptr<const MappedFile>(file), 0};
}

MappedFile::MappedFile(int fd, const std::uint8_t* data, std::size_t size, const struct stat& info)
    : fd_(fd), data_(data), size_(size), opened_size_(info.st_size), opened_mtime_(info.st_mtim) {
  if (data_ != nullptr) guard_slot_ = MappingGuard::Watch(data_, size_);
}

MappedFile::~MappedFile() {
  MappingGuard::Forget(guard_slot_);
  if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
  ::close(fd_);
}

bool MappedFile::Changed() const {
  if (MappingGuard::Damaged(guard_slot_)) return true;
  struct stat now {};
  if (::fstat(fd_, &now) != 0) return true;
  return now.st_size != opened_size_ || now.st_mtim.tv_sec != opened_mtime_.tv_sec ||
         now.st_mtim.tv_nsec != opened_mtime_.tv_nsec;
}

void MappedFile::ReleasePages(const std::uint8_t* begin, const std::uint8_t* end) const {
  // Whole pages only: the first and last may hold bytes the caller still needs.
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page;
  const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(end) / page * page;
  if (from < to) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

}  // namespace quadmesh
