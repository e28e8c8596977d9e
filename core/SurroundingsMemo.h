#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/VolumeLeafCut.h"

namespace quadmesh {

// What the counting walk found of each leaf's split faces and edge midpoints,
// kept for the writing walk, which visits the same leaves in the same order:
// looking at the leaves around costs far more than reading three bytes back.
// Three bytes a leaf (6 + 12 bits), so the memory stays a small fraction of
// the volume's.
class SurroundingsMemo {
 public:
  void Record(const LeafSurroundings &around) {
    std::uint32_t bits = 0;
    for (int face = 0; face < 6; ++face)
      if (around.split[face]) bits |= std::uint32_t{1} << face;
    for (int edge = 0; edge < 12; ++edge)
      if (around.midpoint[edge]) bits |= std::uint32_t{1} << (6 + edge);
    for (int byte = 0; byte < kBytes; ++byte)
      bytes_.push_back(static_cast<std::uint8_t>(bits >> (8 * byte)));
  }

  // The next leaf recorded into `around`'s split and midpoint; false when
  // every recorded leaf has been read back.
  bool Replay(LeafSurroundings &around) {
    if (next_ + kBytes > bytes_.size()) return false;
    std::uint32_t bits = 0;
    for (int byte = 0; byte < kBytes; ++byte) bits |= std::uint32_t{bytes_[next_++]} << (8 * byte);
    for (int face = 0; face < 6; ++face) around.split[face] = ((bits >> face) & 1) != 0;
    for (int edge = 0; edge < 12; ++edge) around.midpoint[edge] = ((bits >> (6 + edge)) & 1) != 0;
    return true;
  }

 private:
  static constexpr int kBytes = 3;
  std::vector<std::uint8_t> bytes_;
  std::size_t next_ = 0;
};

}  // namespace quadmesh
