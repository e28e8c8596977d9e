#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/Colour.h"
#include "core/Scan.h"

namespace quadmesh {

// Colours numbered as materials, and how many of them lie only in scattered
// single pixels: what a warning about an anti-aliased picture says.
struct ScatteredColours {
  int colours = 0;
  int scattered = 0;
};

// What the numbering walk sees of the picture's colours beyond their set: the
// colours found in a block of 2 x 2 pixels or more, and how many pixels lie
// in single-pixel cells. It rides on the walk that numbers the colours: a
// bit set and two sums, nothing per pixel.
//
// An anti-aliased drawing (or a JPEG's edges) numbered colour by colour
// gives many materials of a few pixels each, strung along the phases' edges,
// where a material table with tolerances was meant. Its signature: more than
// 16 colours, more than half of them never filling an aligned 2 x 2 block,
// while most of the picture's pixels do lie in such blocks. A label picture of
// many large regions has blocks in every colour; random noise, of few colours
// or many, has most of its pixels in single cells; neither is flagged.
class ColourCensus {
 public:
  static constexpr int kFewColours = 16;

  ColourCensus() : in_blocks_(std::size_t{1} << 18, 0) {}

  void Add(const Leaf& cell) {
    const auto side = static_cast<std::int64_t>(cell.side);
    solid_pixels_ += side * side;
    if (side == 1) {
      ++single_pixels_;
      return;
    }
    const auto colour = static_cast<std::uint32_t>(cell.colour) & 0xFFFFFF;
    std::uint64_t& word = in_blocks_[colour >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (colour & 63);
    block_colours_ += (word & bit) == 0;
    word |= bit;
  }

  // The colours that look like anti-aliasing, among `colours` numbered; none
  // when the picture does not look so.
  std::optional<ScatteredColours> Scattered(int colours) const {
    const int scattered = colours - block_colours_;
    if (colours <= kFewColours || 2 * scattered <= colours || 2 * single_pixels_ >= solid_pixels_)
      return std::nullopt;
    return ScatteredColours{colours, scattered};
  }

 private:
  std::vector<std::uint64_t> in_blocks_;  // a bit a 24-bit colour: 2 MiB
  int block_colours_ = 0;
  std::int64_t single_pixels_ = 0;
  std::int64_t solid_pixels_ = 0;
};

}  // namespace quadmesh
