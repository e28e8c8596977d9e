#include "pictures/BmpRle.h"

#include <cassert>
#include <cstddef>

namespace quadmesh::pictures {
namespace {

using Bytes = std::span<const std::uint8_t>;

// RLE escape codes, the byte after a zero count.
constexpr std::uint8_t kEndOfLine = 0;
constexpr std::uint8_t kEndOfBitmap = 1;
constexpr std::uint8_t kDelta = 2;

// Reads an RLE stream front to back; every read checks what is left.
class StreamCursor {
 public:
  explicit StreamCursor(Bytes bytes) : bytes_(bytes) {}
  bool AtEnd() const { return pos_ == bytes_.size(); }
  bool Read(std::uint8_t& out) {
    if (AtEnd()) return false;
    out = bytes_[pos_++];
    return true;
  }
  bool Take(std::size_t count, Bytes& out) {
    if (bytes_.size() - pos_ < count) return false;
    out = bytes_.subspan(pos_, count);
    pos_ += count;
    return true;
  }

 private:
  Bytes bytes_;
  std::size_t pos_ = 0;
};

// Paints packed pixels at the RLE position (x from the left, y from the bottom).
// Positions outside the picture are dropped, which clips runs and deltas.
class RlePainter {
 public:
  explicit RlePainter(TBitmap& bitmap) : bitmap_(bitmap) {}

  void Paint(std::uint32_t pixel) {
    if (x_ < bitmap_.Width() && y_ < bitmap_.Height())
      bitmap_.Row(static_cast<std::int32_t>(bitmap_.Height() - 1 - y_))[x_] = pixel;
    ++x_;
  }
  void EndLine() {
    x_ = 0;
    ++y_;
  }
  void Skip(std::uint8_t dx, std::uint8_t dy) {
    x_ += dx;
    y_ += dy;
  }
  bool PastTop() const { return y_ >= bitmap_.Height(); }

 private:
  TBitmap& bitmap_;
  // Each command moves at most 255 pixels, so these cannot overflow.
  std::int64_t x_ = 0;
  std::int64_t y_ = 0;
};

// How one kind stores its pixels: bytes a run's value takes, and the pixel
// `i` of packed values.
class PixelCodes {
 public:
  PixelCodes(RleKind kind, const Palette& palette) : kind_(kind), palette_(palette) {}

  std::size_t RunValueBytes() const { return kind_ == RleKind::k24Bit ? 3 : 1; }
  std::size_t LiteralBytes(unsigned count) const {
    if (kind_ == RleKind::k4Bit) return (count + 1) / 2;
    return kind_ == RleKind::k24Bit ? std::size_t{count} * 3 : count;
  }
  // A run repeats one index or colour (4-bit: alternates the byte's two nibbles).
  std::uint32_t RunPixel(Bytes value, unsigned i) const {
    return LiteralPixel(value, kind_ == RleKind::k4Bit ? i % 2 : 0);
  }
  std::uint32_t LiteralPixel(Bytes packed, unsigned i) const {
    switch (kind_) {
      case RleKind::k4Bit: {
        const std::uint8_t byte = packed[i / 2];
        return palette_[i % 2 == 0 ? byte >> 4 : byte & 0x0F];
      }
      case RleKind::k8Bit:
        return palette_[packed[i]];
      case RleKind::k24Bit:
        break;
    }
    const std::size_t at = std::size_t{i} * 3;
    return PackPixel(ColorFromBgr(packed[at], packed[at + 1], packed[at + 2]));
  }

 private:
  RleKind kind_;
  const Palette& palette_;
};

// The run's one or two alternating pixels are looked up once.
void PaintRun(RlePainter& out, const PixelCodes& codes, unsigned count, Bytes value) {
  const std::uint32_t even = codes.RunPixel(value, 0);
  const std::uint32_t odd = codes.RunPixel(value, 1);
  for (unsigned i = 0; i < count; ++i) out.Paint(i % 2 == 0 ? even : odd);
}

// Literal pixels follow the escape, padded to an even number of bytes.
bool PaintLiteral(StreamCursor& in, RlePainter& out, const PixelCodes& codes, unsigned count) {
  const std::size_t data_bytes = codes.LiteralBytes(count);
  Bytes literal;
  if (!in.Take(data_bytes + data_bytes % 2, literal)) return false;
  for (unsigned i = 0; i < count; ++i) out.Paint(codes.LiteralPixel(literal, i));
  return true;
}

// Any escape but end-of-bitmap; false when the stream ends inside it.
bool FollowEscape(StreamCursor& in, RlePainter& out, const PixelCodes& codes, std::uint8_t code) {
  if (code == kEndOfLine) {
    out.EndLine();
    return true;
  }
  if (code != kDelta) return PaintLiteral(in, out, codes, code);
  std::uint8_t dx = 0;
  std::uint8_t dy = 0;
  if (!in.Read(dx) || !in.Read(dy)) return false;
  out.Skip(dx, dy);
  return true;
}

}  // namespace

// Every command takes at least two bytes, so this ends on any input.
DecodeError PaintRleStream(std::span<const std::uint8_t> stream, RleKind kind,
                           const Palette& palette, TBitmap& bitmap) {
  StreamCursor in(stream);
  RlePainter out(bitmap);
  const PixelCodes codes(kind, palette);
  while (!out.PastTop() && !in.AtEnd()) {
    std::uint8_t count = 0;
    if (!in.Read(count)) return DecodeError::kStreamRead;
    if (count > 0) {
      Bytes value;
      if (!in.Take(codes.RunValueBytes(), value)) return DecodeError::kStreamRead;
      PaintRun(out, codes, count, value);
      continue;
    }
    std::uint8_t code = 0;
    if (!in.Read(code)) return DecodeError::kStreamRead;
    if (code == kEndOfBitmap) return DecodeError::kNone;
    if (!FollowEscape(in, out, codes, code)) return DecodeError::kStreamRead;
  }
  return DecodeError::kNone;
}

}  // namespace quadmesh::pictures
