#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quadmesh {

// A set of 24-bit colours (0x00BBGGRR), each with its place among them in
// ascending order. One bit a possible colour (2 MiB) and, once the set is
// complete, the number of colours below each line of 512 bits (128 KiB, which
// stays in the cache): a colour's place is that count and the popcounts of its
// line's words up to it, whatever the number of colours.
class ColourRanks {
 public:
  static constexpr std::uint32_t kColours = std::uint32_t{1} << 24;

  ColourRanks();

  void Insert(std::uint32_t colour) { words_[colour >> 6] |= Bit(colour); }
  // Counts the colours below each word: Insert no more afterwards.
  void Seal();

  bool Contains(std::uint32_t colour) const { return (words_[colour >> 6] & Bit(colour)) != 0; }
  int Count() const { return count_; }
  // The number of colours of the set below `colour` (after Seal).
  int RankOf(std::uint32_t colour) const {
    const std::size_t word = colour >> 6;
    int rank = static_cast<int>(below_[word / kLineWords]);
    for (std::size_t w = word & ~std::size_t{kLineWords - 1}; w < word; ++w)
      rank += std::popcount(words_[w]);
    return rank + std::popcount(words_[word] & (Bit(colour) - 1));
  }
  // The colour of place `rank`, 0 <= rank < Count(): a binary search of the
  // words, for the few calls a group needs.
  std::uint32_t ColourAt(int rank) const;

 private:
  static std::uint64_t Bit(std::uint32_t colour) { return std::uint64_t{1} << (colour & 63); }

  std::vector<std::uint64_t> words_;
  static constexpr std::uint32_t kLineWords = 8;  // 64 bytes: one cache line
  std::vector<std::uint32_t> below_;              // colours in the lines before each line
  int count_ = 0;
};

}  // namespace quadmesh
