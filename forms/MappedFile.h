#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace forms {

// A whole file mapped read-only into memory. Pictures are read straight from the
// mapping, so a picture of several gigabytes costs address space, not a copy.
// Hold it through a shared_ptr: views into Bytes() keep the mapping alive.
class MappedFile {
 public:
  struct OpenResult {
    std::shared_ptr<const MappedFile> file;  // null on failure
    int error = 0;                           // errno on failure
  };

  // Fails for a missing or unreadable path, anything but a regular file
  // (EISDIR for a directory, ENODEV otherwise), or a failed mapping.
  static OpenResult Open(const std::string& path);

  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // Empty for a zero-length file, which is never mapped.
  std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }

 private:
  MappedFile(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace forms
