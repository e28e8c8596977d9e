/*
 * Parses a --raw layout text such as "64x64x32:u16be" into three sizes and a voxel kind. The type
 * is matched against kRawTypes, and its width, sign and byte order go to LabelKind. Every
 * malformed text ends in Refuse, which throws a VolumeError quoting the text and the expected
 * form.
 */
#include <string>
#include <string_view>

#include "volumes/HeaderText.h"
#include "volumes/StoredVolume.h"
#include "volumes/Volume.h"
#include "volumes/VolumeError.h"

namespace quadmesh::volumes {
namespace {

struct RawType {
  std::string_view name;
  int bytes;
  bool is_signed;
  bool big_endian;
};

constexpr RawType kRawTypes[] = {
    {"u8", 1, false, false},    {"u16le", 2, false, false}, {"u16be", 2, false, true},
    {"u32le", 4, false, false}, {"u32be", 4, false, true},  {"i16le", 2, true, false},
    {"i16be", 2, true, true},
};

[[noreturn]] void Refuse(std::string_view text, const std::string& why) {
  throw VolumeError("--raw " + Quoted(text) + ": " + why +
                    " (expected WxHxD:TYPE, TYPE one of u8 u16le u16be u32le u32be i16le i16be)");
}

}  // namespace

RawLayout ParseRawLayout(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) Refuse(text, "no type after a colon");
  RawLayout layout;
  std::string_view sizes = text.substr(0, colon);
  for (int axis = 0; axis < 3; ++axis) {
    // The first two sizes end at an 'x' and the third runs to the colon. For "64x64x32": 64 leaves
    // "64x32", 64 leaves "32", then 32. Any extra 'x' stays in the third size.
    const std::size_t x = axis < 2 ? sizes.find('x') : sizes.size();
    if (x == std::string_view::npos) Refuse(text, "not three sizes");
    const std::optional<std::int64_t> size = ParseInteger(sizes.substr(0, x));
    // A leading '+' is refused even when ParseInteger accepts it.
    if (!size || *size < 1 || sizes.substr(0, x).front() == '+')
      Refuse(text, "the sizes are not whole numbers from 1 up");
    layout.size[axis] = *size;
    sizes.remove_prefix(std::min(x + 1, sizes.size()));
  }
  const std::string_view type = text.substr(colon + 1);
  for (const RawType& t : kRawTypes)
    if (t.name == type) {
      layout.kind = LabelKind(t.bytes, t.is_signed, t.big_endian);
      return layout;
    }
  Refuse(text, "unknown type " + Quoted(type));
}

}  // namespace quadmesh::volumes
