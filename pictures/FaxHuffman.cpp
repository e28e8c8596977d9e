/*
 * Decodes one-dimensional Modified Huffman data into packed 1-bit rows. The code lists become one
 * lookup table per colour, built on first use and indexed by the next 13 bits, so every index that
 * starts with a code holds that code's length and run. BitReader reads the data bit by bit, giving
 * zeros past its end, and its Left() lets ReadRun tell missing data from a bad code.
 * DecodeModifiedHuffman reuses one row buffer: DecodeRow clears it, skips end-of-line codes, then
 * reads runs alternating from white, painting the black ones, and each finished row goes to the
 * callback.
 */
#include "pictures/FaxHuffman.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace quadmesh::pictures {
namespace {

using Bytes = std::span<const std::uint8_t>;

// The codes of ITU-T T.4, tables 2 and 3: terminating codes for runs 0 to 63,
// make-up codes for 64 to 1728, and the make-up codes both colours share for
// 1792 to 2560.
constexpr std::array<std::string_view, 64> kWhiteTerminating = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100",
};
constexpr std::array<std::string_view, 27> kWhiteMakeUp = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011",
};
constexpr std::array<std::string_view, 64> kBlackTerminating = {
    "0000110111",   "010",          "11",           "10",           "011",          "0011",
    "0010",         "00011",        "000101",       "000100",       "0000100",      "0000101",
    "0000111",      "00000100",     "00000111",     "000011000",    "0000010111",   "0000011000",
    "0000001000",   "00001100111",  "00001101000",  "00001101100",  "00000110111",  "00000101000",
    "00000010111",  "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
    "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
    "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111",
};
constexpr std::array<std::string_view, 27> kBlackMakeUp = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",
    "000000110100",  "000000110101",  "0000001101100", "0000001101101", "0000001001010",
    "0000001001011", "0000001001100", "0000001001101", "0000001110010", "0000001110011",
    "0000001110100", "0000001110101", "0000001110110", "0000001110111", "0000001010010",
    "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
    "0000001100100", "0000001100101",
};
constexpr std::array<std::string_view, 13> kSharedMakeUp = {
    "00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011",
    "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
    "000000011101", "000000011110", "000000011111",
};

// The longest code in the tables has 13 bits, so one Peek covers any code, and each table has 2^13
// = 8192 entries.
constexpr int kLongestCode = 13;
constexpr int kEndOfLineZeros = 11;  // an end-of-line code is 11 zeros and a one
constexpr std::uint16_t kNoCode = 0;

// What the next kLongestCode bits start with: a code's length (0: none) and run.
struct Entry {
  // kNoCode (0) marks an index no code starts; no code is empty, so 0 is free for that.
  std::uint16_t length = kNoCode;
  std::uint16_t run = 0;
};

using CodeTable = std::vector<Entry>;

// Fills every index whose top bits are the code. "0111", white run 2, gives prefix 7 and 9 free
// bits, so entries 3584 to 4095 all get length 4 and run 2.
void Add(CodeTable& table, std::string_view code, std::uint16_t run) {
  unsigned prefix = 0;
  for (const char bit : code) prefix = prefix << 1 | (bit == '1' ? 1u : 0u);
  const int free_bits = kLongestCode - static_cast<int>(code.size());
  for (unsigned rest = 0; rest < (1u << free_bits); ++rest)
    table[prefix << free_bits | rest] = {static_cast<std::uint16_t>(code.size()), run};
}

template <std::size_t N, std::size_t M>
CodeTable BuildTable(const std::array<std::string_view, N>& terminating,
                     const std::array<std::string_view, M>& make_up) {
  // Every entry starts as kNoCode; indices no code reaches stay that way.
  CodeTable table(std::size_t{1} << kLongestCode);
  for (std::size_t run = 0; run < N; ++run)
    Add(table, terminating[run], static_cast<std::uint16_t>(run));
  // Make-up entry i is run 64 * (i + 1): entry 0 is 64, entry 26 is 1728.
  for (std::size_t i = 0; i < M; ++i)
    Add(table, make_up[i], static_cast<std::uint16_t>(64 * (i + 1)));
  // Shared entry i is 1792 + 64 * i, up to 2560 for entry 12; both tables get them. ReadRun treats
  // any run of 64 or more as a make-up code.
  for (std::size_t i = 0; i < kSharedMakeUp.size(); ++i)
    Add(table, kSharedMakeUp[i], static_cast<std::uint16_t>(1792 + 64 * i));
  return table;
}

// Each table is built once, on the first call; C++ makes that initialisation thread-safe.
const CodeTable& TableFor(bool black) {
  static const CodeTable white_table = BuildTable(kWhiteTerminating, kWhiteMakeUp);
  static const CodeTable black_table = BuildTable(kBlackTerminating, kBlackMakeUp);
  return black ? black_table : white_table;
}

// Bits most significant first; past the end they read as zeros, and Left() tells.
class BitReader {
 public:
  explicit BitReader(Bytes data) : data_(data) {}
  // Does not advance; bits past the end read as 0, so a peek near the end still gives a table
  // index.
  unsigned Peek(int count) const {
    unsigned bits = 0;
    for (int i = 0; i < count; ++i) bits = bits << 1 | Bit(position_ + i);
    return bits;
  }
  void Skip(std::uint64_t count) { position_ += count; }
  // Skip may carry position past the end; Left then gives 0 rather than wrapping.
  std::uint64_t Left() const {
    const std::uint64_t total = std::uint64_t{data_.size()} * 8;
    return position_ < total ? total - position_ : 0;
  }
  // Zero bits from here on, up to `limit`.
  int Zeros(int limit) const {
    int zeros = 0;
    // Stops at `limit`, at a one bit, or where the data ends, so it counts only bits actually
    // held.
    while (zeros < limit && Bit(position_ + zeros) == 0 &&
           Left() > static_cast<std::uint64_t>(zeros))
      ++zeros;
    return zeros;
  }

 private:
  unsigned Bit(std::uint64_t at) const {
    if (at >= std::uint64_t{data_.size()} * 8) return 0;
    // Bit 0 of the stream is the first byte's high bit: bit 10 is byte 1 masked with 0x20.
    return (data_[at / 8] >> (7 - at % 8)) & 1u;
  }
  Bytes data_;
  std::uint64_t position_ = 0;
};

// Fill bits and end-of-line codes before a row.
void SkipEndsOfLine(BitReader& in) {
  for (;;) {
    // Fewer than 11 zeros means a run code starts here; zeros running to the data's end leave no
    // one to skip, and the row's first ReadRun then reports the end.
    const int zeros = in.Zeros(1 << 16);
    if (zeros < kEndOfLineZeros || in.Left() <= static_cast<std::uint64_t>(zeros)) return;
    // 15 zeros then a one skips 16 bits, and the loop looks for another end-of-line.
    in.Skip(zeros + 1);  // the zeros and the end-of-line code's one
  }
}

// One run: make-up codes, then the terminating code.
DecodeError ReadRun(BitReader& in, bool black, std::int64_t& run) {
  const CodeTable& table = TableFor(black);
  run = 0;
  for (;;) {
    const Entry entry = table[in.Peek(kLongestCode)];
    // No code matches: with fewer than 13 bits left, the zeros read past the end may be to blame,
    // so the data ran out; otherwise the bits are no code.
    if (entry.length == kNoCode)
      return in.Left() < kLongestCode ? DecodeError::kStreamRead : DecodeError::kNotValid;
    // The code matched only with zeros from past the end.
    if (in.Left() < entry.length) return DecodeError::kStreamRead;
    in.Skip(entry.length);
    run += entry.run;
    // A terminating code ends the run; make-up runs add up, so a white run of 130 is the make-up
    // for 128, then the terminating code for 2.
    if (entry.run < 64) return DecodeError::kNone;
  }
}

// Sets bits from to to - 1, first pixel in the high bit: x = 9 sets byte 1 with 0x40.
void PaintBlack(std::vector<std::uint8_t>& bits, std::int64_t from, std::int64_t to) {
  for (std::int64_t x = from; x < to; ++x)
    bits[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
}

DecodeError DecodeRow(BitReader& in, std::int64_t width, std::vector<std::uint8_t>& bits) {
  // Cleared because only black runs are painted; white is bit 0.
  std::fill(bits.begin(), bits.end(), 0);
  SkipEndsOfLine(in);
  bool black = false;
  // The colour flips after every run, so a zero-length white run lets a row begin black.
  for (std::int64_t x = 0; x < width; black = !black) {
    std::int64_t run = 0;
    const DecodeError error = ReadRun(in, black, run);
    if (error != DecodeError::kNone) return error;
    // Clipped to the row: width 10, x 8, run 5 gives end 10 and ends the row.
    const std::int64_t end = std::min(width, x + run);
    if (black) PaintBlack(bits, x, end);
    x = end;
  }
  return DecodeError::kNone;
}

}  // namespace

DecodeError DecodeModifiedHuffman(
    std::span<const std::uint8_t> data, std::int64_t width, std::int64_t rows,
    const std::function<void(std::int64_t row, std::span<const std::uint8_t> bits)>& row_done) {
  BitReader in(data);
  // (width + 7) / 8 bytes: width 10 takes 2 bytes, the last 6 bits always 0.
  std::vector<std::uint8_t> bits(static_cast<std::size_t>((width + 7) / 8));
  for (std::int64_t row = 0; row < rows; ++row) {
    const DecodeError error = DecodeRow(in, width, bits);
    // Rows before the failing one have already reached row_done.
    if (error != DecodeError::kNone) return error;
    // The span points into the buffer that the next row clears and overwrites.
    row_done(row, bits);
  }
  return DecodeError::kNone;
}

}  // namespace quadmesh::pictures
