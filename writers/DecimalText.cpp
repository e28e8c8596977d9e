#include "writers/DecimalText.h"

#include <array>

namespace quadmesh::writers {

namespace {

constexpr std::int64_t kTableSize = 65537;  // every coordinate of a picture up to 65536 wide

struct Entry {
  char text[6];
  std::uint8_t size;
};

const std::array<Entry, kTableSize>& Coordinates() {
  static const auto* table = [] {
    auto* entries = new std::array<Entry, kTableSize>();
    for (std::int64_t n = 0; n < kTableSize; ++n) {
      Entry& e = (*entries)[static_cast<std::size_t>(n)];
      e.size = static_cast<std::uint8_t>(std::to_chars(e.text, e.text + 6, n).ptr - e.text);
    }
    return entries;
  }();
  return *table;
}

}  // namespace

char* PutCoordinate(char* out, std::int64_t n) {
  if (n < 0 || n >= kTableSize) return std::to_chars(out, out + 20, n).ptr;
  const Entry& e = Coordinates()[static_cast<std::size_t>(n)];
  std::memcpy(out, e.text, sizeof e.text);  // fixed-size copy; the caller's room covers it
  return out + e.size;
}

char* PutPointLine(char* out, std::int64_t x, std::int64_t y) {
  out = PutCoordinate(out, x);
  *out++ = ' ';
  out = PutCoordinate(out, y);
  std::memcpy(out, " 0\r\n", 4);
  return out + 4;
}

char* PutHalfCoordinate(char* out, std::int64_t n2) {
  out = PutCoordinate(out, n2 / 2);
  if (n2 % 2 == 0) return out;
  std::memcpy(out, ".5", 2);
  return out + 2;
}

char* PutHalfPointLine(char* out, std::int64_t x2, std::int64_t y2) {
  out = PutHalfCoordinate(out, x2);
  *out++ = ' ';
  out = PutHalfCoordinate(out, y2);
  std::memcpy(out, " 0\r\n", 4);
  return out + 4;
}

char* PutCornerLines(char* out, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                     std::int64_t y1) {
  out = PutPointLine(out, x0, y0);
  out = PutPointLine(out, x1, y0);
  out = PutPointLine(out, x1, y1);
  return PutPointLine(out, x0, y1);
}

}  // namespace quadmesh::writers
