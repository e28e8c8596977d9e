#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/StreamExtent.h"

namespace quadmesh {

// A file's bytes, read into memory of the process's own: whatever happens to
// the file afterwards (replaced, cut short, rewritten) does not reach them.
class FileContents {
 public:
  struct ReadResult {
    std::shared_ptr<const FileContents> contents;  // null on failure
    int error = 0;                                 // errno on failure
  };

  // A plain file, read whole. Anything else is refused without waiting for it
  // (EISDIR for a directory, ENODEV for a FIFO, device or socket).
  static ReadResult ReadPlainFile(const std::string& path);

  // Reads `fd` (a pipe, a FIFO, a device) until `extent` says the content is
  // complete or the stream ends, at most `limit` bytes (EFBIG beyond). The
  // memory grows with what arrives, so a small picture costs little even under
  // a tight address-space limit, and whatever follows the content is not read.
  static ReadResult ReadStream(int fd, std::uint64_t limit, const StreamExtentFinder& extent);

  FileContents(const FileContents&) = delete;
  FileContents& operator=(const FileContents&) = delete;
  ~FileContents();

  std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }

 private:
  FileContents() = default;
  bool Reserve(std::size_t capacity);
  bool Grow(std::size_t capacity);
  int ReadUpTo(int fd, std::size_t end);
  int ReadSome(int fd, std::size_t end, bool& ended);

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace quadmesh
