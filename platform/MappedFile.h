#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <span>
#include <string>

namespace quadmesh {

// A whole file mapped read-only into memory. Pictures are read straight from the
// mapping, so a picture of several gigabytes costs address space, not a copy.
// Hold it through a shared_ptr: views into Bytes() keep the mapping alive.
//
// Another process may shrink the file while it is mapped. Reading a page that
// is no longer there would end the process (SIGBUS); instead the whole mapping
// turns into zeros and Changed() tells, so the reader can stop with a message.
class MappedFile {
 public:
  struct OpenResult {
    std::shared_ptr<const MappedFile> file;  // null on failure
    int error = 0;                           // errno on failure
  };

  // Fails for a missing or unreadable path, anything but a regular file
  // (EISDIR for a directory, ENODEV otherwise), or a failed mapping. Never
  // waits for a writer of a FIFO.
  static OpenResult Open(const std::string& path);
  // The file open as `fd` (readable), which stays the caller's.
  static OpenResult OpenDescriptor(int fd);

  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // Empty for a zero-length file, which is never mapped.
  std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }

  // Whether the file was shrunk, written or cut short since it was mapped: what
  // was read from it may then be a mix of old, new and zero bytes.
  bool Changed() const;

  // Lets the system drop the pages of [begin, end) from this process's memory;
  // they stay in the file cache and come back on the next read.
  void ReleasePages(const std::uint8_t* begin, const std::uint8_t* end) const;

 private:
  static OpenResult Map(int fd);  // takes `fd`
  MappedFile(int fd, const std::uint8_t* data, std::size_t size, const struct stat& info);

  int fd_;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  int guard_slot_ = -1;
  off_t opened_size_;
  timespec opened_mtime_;
};

}  // namespace quadmesh
