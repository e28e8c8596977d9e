/*
 * Copies text, writing each byte outside 0x20 to 0x7E as \xNN with two upper-case hex digits, e.g.
 * a tab as \x09.
 */
#include "arguments/EscapedText.h"

namespace quadmesh {

std::string Escaped(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += c;
    } else {
      shown += "\\x";
      shown += kDigits[byte >> 4];
      shown += kDigits[byte & 0xF];
    }
  }
  return shown;
}

}  // namespace quadmesh
