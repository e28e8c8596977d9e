#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "writers/ByteSink.h"

namespace quadmesh::writers {

// A part of a mesh file that must wait for an earlier part whose size is not
// known yet (the points before the cells, a header before its data): its bytes
// go to an unnamed file on the disk, not to memory, and are copied into the
// output once their turn comes. The file vanishes with its descriptor, whatever
// ends the process. Failures throw FileError naming the output being made,
// with what failed ("writing a temporary file in /tmp"): the spool's folder is
// where room or permission was missing.
// Where a writer's spool files go, as its caller decides (beside a plain output
// file, on the disk the output needs room on), and the output they are for.
struct SpoolPlace {
  std::string output;  // the output's name as given, for messages
  std::string folder;
};

class SpoolFile {
 public:
  explicit SpoolFile(const SpoolPlace& place);
  ~SpoolFile();
  SpoolFile(const SpoolFile&) = delete;
  SpoolFile& operator=(const SpoolFile&) = delete;

  void Write(std::string_view piece);
  std::uint64_t Size() const { return size_; }
  // Appends everything written so far to `output`; the spool stays as it is.
  void CopyTo(ByteSink& output);
  // Hands everything written so far to `take`, in order, a megabyte at most at a time.
  void ReadBack(const std::function<void(std::string_view)>& take);

  // For a caller that places fixed-size records itself (records sorted into
  // groups as they come): writes `piece` at `offset`, unbuffered. Not to be
  // mixed with Write.
  void WriteAt(std::uint64_t offset, std::string_view piece);
  // Reads up to `size` bytes from `offset` into `into`; returns how many (0 at the end).
  std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t size);

 private:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;
  void Flush();
  [[noreturn]] void Fail(int error, const char* doing) const;

  std::string output_;  // the output's path as given, for messages
  std::string folder_;
  int fd_ = -1;
  std::string buffer_;
  std::uint64_t size_ = 0;
};

}  // namespace quadmesh::writers
