/*
 * Keeps a sparse line index: Append counts line feeds 64 bytes at a time and records in samples_
 * the offset where every kStep-th line starts, and LineStart walks on from the nearest sample with
 * memchr. Pieces must come in text order, since each offset is bytes_ plus a place in the piece.
 */
#include "forms/LineIndex.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace forms {
namespace {

constexpr std::size_t kBlock = 64;

// Bit i set where block[i] is a line feed.
std::uint64_t LineFeedMask(const char* block) {
#if defined(__SSE2__)
  // Four 16-byte compares, each movemask placed at 16 * part, give the same 64-bit mask as the
  // bytewise loop below.
  const __m128i feed = _mm_set1_epi8('\n');
  std::uint64_t mask = 0;
  for (int part = 0; part < 4; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
    const auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, feed)));
    mask |= std::uint64_t{bits} << (16 * part);
  }
  return mask;
#else
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < kBlock; ++i) mask |= std::uint64_t{block[i] == '\n'} << i;
  return mask;
#endif
}

}  // namespace

void LineIndex::Clear() {
  line_breaks_ = 0;
  bytes_ = 0;
  samples_.assign(1, 0);
}

void LineIndex::Append(std::string_view text) {
  // Counted 64 bytes at a time; a block is looked into only when it holds the
  // break that starts the next sampled line.
  const char* data = text.data();
  std::size_t pos = 0;
  auto note_breaks = [&](std::uint64_t mask, std::size_t base) {
    const auto count = static_cast<std::int64_t>(std::popcount(mask));
    const std::int64_t to_sample = kStep - line_breaks_ % kStep;
    if (count >= to_sample) {
      for (std::int64_t skip = 1; skip < to_sample; ++skip) mask &= mask - 1;
      const auto bit = static_cast<std::size_t>(std::countr_zero(mask));
      samples_.push_back(bytes_ + base + bit + 1);
      line_breaks_ += to_sample;
      mask &= mask - 1;
      return mask;  // breaks left in the block
    }
    line_breaks_ += count;
    return std::uint64_t{0};
  };
  for (; pos + kBlock <= text.size(); pos += kBlock) {
    std::uint64_t mask = LineFeedMask(data + pos);
    while (mask != 0) mask = note_breaks(mask, pos);
  }
  for (; pos < text.size(); ++pos)
    if (data[pos] == '\n') note_breaks(1, pos);
  bytes_ += text.size();
}

std::size_t LineIndex::LineStart(std::string_view text, std::int64_t i) const {
  const auto sample = static_cast<std::size_t>(i / kStep);
  if (i < 0 || sample >= samples_.size()) return text.size();
  std::size_t pos = static_cast<std::size_t>(samples_[sample]);
  for (std::int64_t line = i - i % kStep; line < i; ++line) {
    if (pos >= text.size()) return text.size();
    const void* hit = std::memchr(text.data() + pos, '\n', text.size() - pos);
    if (hit == nullptr) return text.size();
    pos = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) + 1;
  }
  return pos < text.size() ? pos : text.size();
}

}  // namespace forms
