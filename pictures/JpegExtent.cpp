#include "pictures/JpegExtent.h"

#include <cstring>

namespace quadmesh::pictures {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint64_t kSlackBytes = std::uint64_t{1} << 20;

// Markers that stand alone, without a length: TEM, RST0..7, SOI.
bool StandsAlone(std::uint8_t marker) {
  return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
}

// SOF0..15 but DHT (C4), JPG (C8) and DAC (CC): the frame header with the size.
bool StartsFrame(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::uint16_t LoadBigEndianU16(Bytes b, std::uint64_t at) {
  return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

// The first marker after entropy-coded data starting at `at`: an FF that is
// neither a stuffed FF 00 nor a restart marker. The held bytes' size when none
// is there yet.
std::uint64_t NextMarker(Bytes b, std::uint64_t at) {
  while (at + 1 < b.size()) {
    const void* found = std::memchr(b.data() + at, kMarker, b.size() - at - 1);
    if (found == nullptr) return b.size();
    at = static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(found) - b.data());
    const std::uint8_t next = b[at + 1];
    if (next != 0x00 && next != kMarker && (next < 0xD0 || next > 0xD7)) return at;
    at += next == kMarker ? 1 : 2;
  }
  return b.size();
}

// The most a picture of the frame's size may take.
std::uint64_t LargestPicture(Bytes b, std::uint64_t frame) {
  const std::uint64_t height = LoadBigEndianU16(b, frame + 5);
  const std::uint64_t width = LoadBigEndianU16(b, frame + 7);
  const std::uint64_t components = b[frame + 9];
  return frame + width * height * components * 4 + kSlackBytes;
}

}  // namespace

quadmesh::StreamExtent JpegStreamExtent(Bytes held) {
  std::uint64_t at = 2;  // after SOI
  std::uint64_t largest = 0;
  for (;;) {
    if (held.size() < at + 2) return {at + 2, false};
    if (held[at] != kMarker) return {at, true};  // not a marker where one must be
    const std::uint8_t marker = held[at + 1];
    if (marker == kMarker) {  // fill byte
      ++at;
      continue;
    }
    if (marker == kEndOfImage) return {at + 2, true};
    if (StandsAlone(marker)) {
      at += 2;
      continue;
    }
    if (held.size() < at + 4) return {at + 4, false};
    const std::uint64_t end = at + 2 + LoadBigEndianU16(held, at + 2);
    if (marker == 0x00 || end < at + 4) return {at, true};
    if (StartsFrame(marker)) {
      if (held.size() < end) return {end, false};
      if (end < at + 12) return {at, true};
      largest = LargestPicture(held, at);
    }
    at = end;
    if (marker != kStartOfScan) continue;
    if (largest == 0) return {at, true};  // a scan before the frame header
    at = NextMarker(held, at);
    if (at == held.size())
      return at > largest ? quadmesh::StreamExtent{largest, true}
                          : quadmesh::StreamExtent{at + 1, false};
  }
}

}  // namespace quadmesh::pictures
