#include "volumes/Inflater.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>

namespace quadmesh::volumes {
namespace {

// zlib counts in 32-bit unsigned ints; larger spans go in pieces.
constexpr std::size_t kMaxPiece = std::size_t{1} << 30;

// 15-bit window, +32: zlib or gzip, whichever the first bytes say.
constexpr int kAutoDetectWindow = 15 + 32;

bool StartsGzipMember(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
}

}  // namespace

struct Inflater::Stream {
  z_stream z{};
  bool open = false;
};

Inflater::Inflater(std::span<const std::uint8_t> compressed)
    : stream_(std::make_unique<Stream>()), input_(compressed) {
  if (inflateInit2(&stream_->z, kAutoDetectWindow) != Z_OK) {
    error_ = "zlib could not start";
    ended_ = true;
    return;
  }
  stream_->open = true;
}

Inflater::~Inflater() {
  if (stream_->open) inflateEnd(&stream_->z);
}

// A member ended: another gzip member may follow (trailing zeros or other
// bytes end the stream, as gzip itself takes them).
bool Inflater::NextMember() {
  if (!StartsGzipMember(input_.subspan(consumed_))) return false;
  return inflateReset(&stream_->z) == Z_OK;
}

std::size_t Inflater::Fill(std::uint8_t* out, std::size_t size) {
  z_stream& z = stream_->z;
  std::size_t filled = 0;
  while (filled < size && !ended_) {
    const std::size_t in_piece = std::min(input_.size() - consumed_, kMaxPiece);
    z.next_in = const_cast<Bytef*>(input_.data() + consumed_);
    z.avail_in = static_cast<uInt>(in_piece);
    z.next_out = out + filled;
    z.avail_out = static_cast<uInt>(std::min(size - filled, kMaxPiece));
    const uInt out_before = z.avail_out;
    const int status = inflate(&z, Z_NO_FLUSH);
    consumed_ += in_piece - z.avail_in;
    filled += out_before - z.avail_out;
    if (status == Z_STREAM_END) {
      if (!NextMember()) ended_ = true;
    } else if (status == Z_BUF_ERROR && in_piece == 0) {
      ended_ = true;  // the input ran out inside the stream
      error_ = "the compressed data ends early";
    } else if (status != Z_OK && status != Z_BUF_ERROR) {
      ended_ = true;
      error_ = z.msg != nullptr ? z.msg : "the compressed data is damaged";
    }
  }
  return filled;
}

bool Inflater::ReadExactly(std::span<std::uint8_t> out) {
  if (Fill(out.data(), out.size()) == out.size()) return true;
  if (error_.empty()) error_ = "the compressed data ends early";
  return false;
}

bool Inflater::Skip(std::uint64_t count) {
  std::array<std::uint8_t, 4096> scratch;
  while (count > 0) {
    const std::size_t piece =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, scratch.size()));
    if (!ReadExactly({scratch.data(), piece})) return false;
    count -= piece;
  }
  return true;
}

}  // namespace quadmesh::volumes
