#include "pictures/PnmReader.h"

#include <cstring>
#include <string_view>

namespace quadmesh::pictures {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint32_t kMaxSample = 65535;
constexpr std::uint32_t kMaxSide = 0x7FFFFFFF;

// What the header says, and where the samples start.
struct PnmHeader {
  char kind = 0;  // '1' to '7'
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t channels = 1;  // 1 grey, 2 grey + alpha, 3 RGB, 4 RGB + alpha
  std::uint32_t max_value = 1;
  std::size_t data_start = 0;
};

// Reads header tokens and text samples: decimal numbers between blanks and
// comments (from # to the end of the line).
class HeaderCursor {
 public:
  explicit HeaderCursor(Bytes bytes, std::size_t at) : bytes_(bytes), at_(at) {}

  // The next number, at most `max`. kStreamRead when the file ends first.
  DecodeError Number(std::uint32_t max, std::uint32_t& out) {
    SkipBlanksAndComments();
    if (at_ == bytes_.size()) return DecodeError::kStreamRead;
    if (!IsDigit(bytes_[at_])) return DecodeError::kNotValid;
    std::uint64_t value = 0;
    while (at_ < bytes_.size() && IsDigit(bytes_[at_])) {
      value = value * 10 + (bytes_[at_++] - '0');
      if (value > max) return DecodeError::kNotValid;
    }
    out = static_cast<std::uint32_t>(value);
    return DecodeError::kNone;
  }

  // One PBM text digit: they need no blanks between them.
  DecodeError Bit(std::uint32_t& out) {
    SkipBlanksAndComments();
    if (at_ == bytes_.size()) return DecodeError::kStreamRead;
    const std::uint8_t c = bytes_[at_++];
    if (c != '0' && c != '1') return DecodeError::kNotValid;
    out = c - '0';
    return DecodeError::kNone;
  }

  // A binary raster starts after exactly one blank following the header.
  DecodeError EndOfHeader() {
    if (at_ == bytes_.size()) return DecodeError::kStreamRead;
    if (!IsBlank(bytes_[at_])) return DecodeError::kNotValid;
    ++at_;
    return DecodeError::kNone;
  }

  // PAM's header: one "KEYWORD value" a line. The line without its end, or
  // false at the end of the file.
  bool Line(std::string_view& out) {
    if (at_ == bytes_.size()) return false;
    const auto* start = reinterpret_cast<const char*>(bytes_.data()) + at_;
    const void* end = std::memchr(start, '\n', bytes_.size() - at_);
    if (end == nullptr) return false;
    const std::size_t length = static_cast<const char*>(end) - start;
    out = std::string_view(start, length);
    at_ += length + 1;
    return true;
  }

  std::size_t At() const { return at_; }
  std::size_t Left() const { return bytes_.size() - at_; }

 private:
  static bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }
  static bool IsBlank(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  }
  void SkipBlanksAndComments() {
    while (at_ < bytes_.size()) {
      if (bytes_[at_] == '#') {
        while (at_ < bytes_.size() && bytes_[at_] != '\n') ++at_;
      } else if (IsBlank(bytes_[at_])) {
        ++at_;
      } else {
        return;
      }
    }
  }

  Bytes bytes_;
  std::size_t at_;
};

std::uint32_t ChannelsOf(char kind) { return kind == '3' || kind == '6' ? 3 : 1; }
bool IsBitmap(char kind) { return kind == '1' || kind == '4'; }
bool IsText(char kind) { return kind >= '1' && kind <= '3'; }

DecodeError ReadClassicHeader(HeaderCursor& in, PnmHeader& h) {
  DecodeError error = in.Number(kMaxSide, h.width);
  if (error == DecodeError::kNone) error = in.Number(kMaxSide, h.height);
  if (error == DecodeError::kNone && !IsBitmap(h.kind)) error = in.Number(kMaxSample, h.max_value);
  if (error == DecodeError::kNone && !IsText(h.kind)) error = in.EndOfHeader();
  if (error == DecodeError::kNone && h.max_value == 0) error = DecodeError::kNotValid;
  h.channels = ChannelsOf(h.kind);
  h.data_start = in.At();
  return error;
}

// "WIDTH 5" and the like; false when the line is not that keyword's.
bool PamField(std::string_view line, std::string_view keyword, std::uint32_t max,
              std::uint32_t& out, DecodeError& error) {
  if (line.substr(0, keyword.size()) != keyword) return false;
  const std::string_view rest = line.substr(keyword.size());
  HeaderCursor value({reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size()}, 0);
  error = value.Number(max, out);
  if (error == DecodeError::kStreamRead) error = DecodeError::kNotValid;  // an empty value
  return true;
}

DecodeError ReadPamHeader(HeaderCursor& in, PnmHeader& h) {
  std::uint32_t fields_seen = 0;  // width, height, depth, maximum, as bits
  std::string_view line;
  while (in.Line(line)) {
    DecodeError error = DecodeError::kNone;
    if (line == "ENDHDR") {
      h.data_start = in.At();
      if (fields_seen != 0xF || h.channels < 1 || h.channels > 4 || h.max_value == 0)
        return DecodeError::kNotValid;
      return DecodeError::kNone;
    }
    if (PamField(line, "WIDTH", kMaxSide, h.width, error))
      fields_seen |= 1;
    else if (PamField(line, "HEIGHT", kMaxSide, h.height, error))
      fields_seen |= 2;
    else if (PamField(line, "DEPTH", 4, h.channels, error))
      fields_seen |= 4;
    else if (PamField(line, "MAXVAL", kMaxSample, h.max_value, error))
      fields_seen |= 8;
    if (error != DecodeError::kNone) return error;
    // TUPLTYPE, comments and blank lines say nothing DEPTH does not.
  }
  return DecodeError::kStreamRead;
}

DecodeError ReadHeader(Bytes b, PnmHeader& h) {
  if (b.empty() || b[0] != 'P') return DecodeError::kNotValid;
  if (b.size() < 2) return DecodeError::kStreamRead;
  h.kind = static_cast<char>(b[1]);
  if (h.kind < '1' || h.kind > '7') return DecodeError::kNotValid;
  HeaderCursor in(b, 2);
  if (h.kind != '7') return ReadClassicHeader(in, h);
  if (in.Left() == 0) return DecodeError::kStreamRead;
  if (b[2] != '\n') return DecodeError::kNotValid;
  in = HeaderCursor(b, 3);
  return ReadPamHeader(in, h);
}

// Bytes of one binary row: PBM packs 8 pixels a byte; samples above 255 take 2 bytes.
std::uint64_t BinaryRowBytes(const PnmHeader& h) {
  if (IsBitmap(h.kind)) return (std::uint64_t{h.width} + 7) / 8;
  return std::uint64_t{h.width} * h.channels * (h.max_value > 255 ? 2 : 1);
}

// Before allocating: is there room in the file for every sample? A text
// sample takes a byte at the least.
DecodeError CheckDataPresent(Bytes b, const PnmHeader& h) {
  const std::uint64_t left = b.size() - h.data_start;
  if (h.width == 0 || h.height == 0) return DecodeError::kNotValid;
  const std::uint64_t per_row =
      IsText(h.kind) ? std::uint64_t{h.width} * h.channels : BinaryRowBytes(h);
  return per_row > left / h.height ? DecodeError::kStreamRead : DecodeError::kNone;
}

// A sample of 0..max as 8 bits; above 255 by way of 16 bits and their high byte.
std::uint8_t To8Bits(std::uint32_t sample, std::uint32_t max) {
  if (max == 255) return static_cast<std::uint8_t>(sample);
  if (max < 255) return static_cast<std::uint8_t>((sample * 255 + max / 2) / max);
  const std::uint64_t wide = (std::uint64_t{sample} * kMaxSample + max / 2) / max;
  return static_cast<std::uint8_t>(wide >> 8);
}

// Samples of one pixel (grey or RGB, then alpha) to a packed pixel.
std::uint32_t Pack(const std::uint32_t* s, const PnmHeader& h) {
  const bool colour = h.channels >= 3;
  const bool alpha = h.channels == 2 || h.channels == 4;
  if (alpha && s[h.channels - 1] == 0) return PackPixel(clBlack);
  const std::uint8_t r = To8Bits(s[0], h.max_value);
  const std::uint8_t g = colour ? To8Bits(s[1], h.max_value) : r;
  const std::uint8_t b = colour ? To8Bits(s[2], h.max_value) : r;
  return PackPixel(ColorFromBgr(b, g, r));
}

// Text rasters, sample by sample.
DecodeError DecodeTextRows(Bytes b, const PnmHeader& h, TBitmap& out) {
  HeaderCursor in(b, h.data_start);
  std::uint32_t samples[4] = {};
  for (std::int32_t y = 0; y < out.Height(); ++y) {
    std::uint32_t* row = out.Row(y);
    for (std::int32_t x = 0; x < out.Width(); ++x) {
      for (std::uint32_t c = 0; c < h.channels; ++c) {
        const DecodeError error =
            IsBitmap(h.kind) ? in.Bit(samples[c]) : in.Number(h.max_value, samples[c]);
        if (error != DecodeError::kNone) return error;
      }
      if (IsBitmap(h.kind)) samples[0] = 1 - samples[0];  // PBM: 1 is black
      row[x] = Pack(samples, h);
    }
  }
  return DecodeError::kNone;
}

void DecodeBitmapRow(Bytes row, std::uint32_t* out, std::int32_t width) {
  for (std::int32_t x = 0; x < width; ++x) {
    const bool black = (row[x / 8] >> (7 - x % 8)) & 1;
    out[x] = PackPixel(black ? clBlack : clWhite);
  }
}

// Binary samples are big-endian when they take two bytes.
DecodeError DecodeSampleRow(Bytes row, const PnmHeader& h, std::uint32_t* out, std::int32_t width) {
  const bool wide = h.max_value > 255;
  std::uint32_t samples[4] = {};
  std::size_t at = 0;
  for (std::int32_t x = 0; x < width; ++x) {
    for (std::uint32_t c = 0; c < h.channels; ++c) {
      samples[c] = wide ? (row[at] << 8) | row[at + 1] : row[at];
      at += wide ? 2 : 1;
      if (samples[c] > h.max_value) return DecodeError::kNotValid;
    }
    out[x] = Pack(samples, h);
  }
  return DecodeError::kNone;
}

DecodeError DecodeBinaryRows(Bytes b, const PnmHeader& h, TBitmap& out) {
  const std::uint64_t stride = BinaryRowBytes(h);
  for (std::int32_t y = 0; y < out.Height(); ++y) {
    const Bytes row = b.subspan(h.data_start + y * stride, stride);
    if (IsBitmap(h.kind)) {
      DecodeBitmapRow(row, out.Row(y), out.Width());
      continue;
    }
    const DecodeError error = DecodeSampleRow(row, h, out.Row(y), out.Width());
    if (error != DecodeError::kNone) return error;
  }
  return DecodeError::kNone;
}

// Where a text raster's last sample ends; `more` when the bytes held end first
// (a number at their very end may go on).
std::uint64_t TextRasterEnd(Bytes b, const PnmHeader& h, bool& more) {
  HeaderCursor in(b, h.data_start);
  const std::uint64_t samples = quadmesh::SaturatingProduct(std::uint64_t{h.width} * h.height,
                                                            IsBitmap(h.kind) ? 1 : h.channels);
  for (std::uint64_t i = 0; i < samples; ++i) {
    std::uint32_t sample = 0;
    const DecodeError error = IsBitmap(h.kind) ? in.Bit(sample) : in.Number(h.max_value, sample);
    more = error == DecodeError::kStreamRead || (error == DecodeError::kNone && in.Left() == 0);
    if (more || error != DecodeError::kNone) return b.size();
  }
  return in.At();
}

}  // namespace

quadmesh::StreamExtent PnmStreamExtent(std::span<const std::uint8_t> held) {
  PnmHeader h;
  const DecodeError error = ReadHeader(held, h);
  // A text header's last number may go on in the bytes still to come.
  if (error == DecodeError::kStreamRead ||
      (error == DecodeError::kNone && IsText(h.kind) && h.data_start == held.size()))
    return {held.size() + 1, false};
  if (error != DecodeError::kNone || h.width == 0 || h.height == 0) return {held.size(), true};
  if (!IsText(h.kind))
    return {quadmesh::SaturatingSum(h.data_start,
                                    quadmesh::SaturatingProduct(BinaryRowBytes(h), h.height)),
            true};
  bool more = false;
  const std::uint64_t end = TextRasterEnd(held, h, more);
  return {more ? held.size() + 1 : end, !more};
}

DecodeResult DecodePnm(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
  PnmHeader header;
  DecodeResult result;
  result.error = ReadHeader(bytes, header);
  if (result.error == DecodeError::kNone) result.error = CheckDataPresent(bytes, header);
  if (result.error == DecodeError::kNone)
    result.error = AllocatePicture(header.width, header.height, limits, result.bitmap);
  if (result.error != DecodeError::kNone) return result;
  result.error = IsText(header.kind) ? DecodeTextRows(bytes, header, result.bitmap)
                                     : DecodeBinaryRows(bytes, header, result.bitmap);
  if (result.error != DecodeError::kNone) result.bitmap = TBitmap();
  return result;
}

}  // namespace quadmesh::pictures
