#include "core/ColourRanks.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace quadmesh {

ColourRanks::ColourRanks() : words_(kColours / 64, 0) {}

void ColourRanks::Seal() {
  below_.resize(words_.size() / kLineWords);
  std::uint32_t running = 0;
  for (std::size_t w = 0; w < words_.size(); ++w) {
    if (w % kLineWords == 0) below_[w / kLineWords] = running;
    running += static_cast<std::uint32_t>(std::popcount(words_[w]));
  }
  count_ = static_cast<int>(running);
}

std::uint32_t ColourRanks::ColourAt(int rank) const {
  if (rank < 0 || rank >= count_) throw std::out_of_range("no colour of that place");
  auto left = static_cast<std::uint32_t>(rank);
  // The last line with at most `rank` colours below it holds it.
  const auto after = std::upper_bound(below_.begin(), below_.end(), left);
  const auto line = static_cast<std::size_t>(after - below_.begin()) - 1;
  left -= below_[line];
  std::size_t w = line * kLineWords;
  for (; static_cast<std::uint32_t>(std::popcount(words_[w])) <= left; ++w)
    left -= static_cast<std::uint32_t>(std::popcount(words_[w]));
  std::uint64_t bits = words_[w];
  for (; left > 0; --left) bits &= bits - 1;  // drops the lower colours of the word
  return static_cast<std::uint32_t>(w * 64) + static_cast<std::uint32_t>(std::countr_zero(bits));
}

}  // namespace quadmesh
