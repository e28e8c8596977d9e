/*
 * Ranks the colours whose bits are set in words_, 64 to a word. Seal records how many set colours
 * come before each word, and RankOf and ColourAt both read that record, so they work only after
 * Seal and only while no bit changes.
 */
#include "meshfiles/ColourRanks.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace quadmesh {

ColourRanks::ColourRanks() : words_(kColours / 64, 0) {}

void ColourRanks::Seal() {
  below_.resize(words_.size());
  std::uint32_t running = 0;
  for (std::size_t w = 0; w < words_.size(); ++w) {
    below_[w] = running;
    running += static_cast<std::uint32_t>(std::popcount(words_[w]));
  }
  count_ = static_cast<int>(running);
}

int ColourRanks::RankOf(std::uint32_t colour) const {
  // A colour's rank is the count of colours in earlier words plus the set bits below its own
  // within its word.
  const std::uint64_t lower = words_[colour >> 6] & (Bit(colour) - 1);
  return static_cast<int>(below_[colour >> 6]) + std::popcount(lower);
}

std::uint32_t ColourRanks::ColourAt(int rank) const {
  if (rank < 0 || rank >= count_) throw std::out_of_range("no colour of that place");
  const auto wanted = static_cast<std::uint32_t>(rank);
  // The last word with fewer colours below it than `rank` + 1 holds it.
  const auto after = std::upper_bound(below_.begin(), below_.end(), wanted);
  const auto w = static_cast<std::size_t>(after - below_.begin()) - 1;
  std::uint64_t bits = words_[w];
  // Each pass clears the lowest set bit. For example, below_[w] 3 and rank 5 clear two bits, so
  // countr_zero finds the word's third colour.
  for (std::uint32_t skip = wanted - below_[w]; skip > 0; --skip) bits &= bits - 1;
  return static_cast<std::uint32_t>(w * 64) + static_cast<std::uint32_t>(std::countr_zero(bits));
}

}  // namespace quadmesh
