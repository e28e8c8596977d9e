#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace quadmesh::volumes {

// Inflates a gzip stream (one or several members, as `cat a.gz b.gz` makes)
// or a zlib stream, told apart by their first bytes, piece by piece into
// memory the caller gives: a header can be read and checked before the
// voxels' memory is taken.
class Inflater {
 public:
  explicit Inflater(std::span<const std::uint8_t> compressed);
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Fills `out` and returns true; false when the stream ends first or is
  // damaged (Error() then says which).
  bool ReadExactly(std::span<std::uint8_t> out);
  // Reads and drops `count` bytes (a header's skipped bytes).
  bool Skip(std::uint64_t count);

  const std::string& Error() const { return error_; }

 private:
  struct Stream;
  std::size_t Fill(std::uint8_t* out, std::size_t size);
  bool NextMember();

  std::unique_ptr<Stream> stream_;
  std::span<const std::uint8_t> input_;
  std::size_t consumed_ = 0;
  bool ended_ = false;
  std::string error_;
};

}  // namespace quadmesh::volumes
