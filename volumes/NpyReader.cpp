// NumPy's .npy files: "\x93NUMPY", a version (1, 2 or 3), the header's length
// (2 bytes little-endian for version 1, 4 for later ones), then a Python dict
// literal such as {'descr': '<u2', 'fortran_order': False, 'shape': (32, 64, 64), }
// padded with spaces, then the array's bytes.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "volumes/HeaderText.h"
#include "volumes/Sizes.h"
#include "volumes/VolumeError.h"
#include "volumes/VolumeFormats.h"

namespace quadmesh::volumes {
namespace {

// Checks the six-byte magic, uses the version byte to find the header's length and where the dict
// starts, parses the dict with DictReader into descr, fortran_order and shape, and turns those
// into a StoredLayout whose data starts right after the dict. DecodeNpy runs these steps in order,
// and each one relies on the bounds the step before it checked. Only three-axis arrays whose descr
// appears in kTypes are accepted. The shape (z, y, x) becomes the size (x, y, z), and Fortran
// order marks z as the fastest axis.
constexpr char kMagic[] = "\x93NUMPY";
constexpr std::size_t kMagicSize = 6;

struct NpyHeader {
  std::string descr;
  bool fortran_order = false;
  std::vector<std::int64_t> shape;
};

// The dict's keys and values, read token by token: strings in either quote,
// True and False, integers, and the brackets and separators between them.
class DictReader {
 public:
  // Keeps a view of the text and a reference to the name, so both must outlive the reader;
  // DecodeNpy only ever uses it as a temporary.
  DictReader(std::string_view text, const std::string& name) : text_(text), name_(name) {}

  // Example: {'descr': '<u2', 'fortran_order': False, 'shape': (32, 64, 64), } sets all three
  // fields, and the trailing comma is accepted because the loop then meets '}'. A repeated key
  // overwrites the earlier value. An empty dict "{}" fails the final check.
  NpyHeader Read() {
    NpyHeader header;
    bool has_descr = false, has_order = false, has_shape = false;
    Expect('{');
    while (!Accept('}')) {
      const std::string key = String();
      Expect(':');
      if (key == "descr") {
        header.descr = String(), has_descr = true;
      } else if (key == "fortran_order") {
        header.fortran_order = Boolean(), has_order = true;
      } else if (key == "shape") {
        header.shape = Shape(), has_shape = true;
      } else {
        Fail("has a key " + Quoted(key) + " NumPy never writes");
      }
      // Without a comma the dict must close here, so two entries with no separator between them
      // fail in Expect.
      if (!Accept(',')) {
        Expect('}');
        break;
      }
    }
    if (!has_descr || !has_order || !has_shape)
      Fail("lacks one of 'descr', 'fortran_order' and 'shape'");
    return header;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw VolumeError(name_ + ": the NumPy header " + what);
  }
  void SkipSpaces() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }
  // Consumes c only when it is the next character after spaces and tabs; otherwise the position
  // stays where the spaces ended.
  bool Accept(char c) {
    SkipSpaces();
    if (at_ < text_.size() && text_[at_] == c) return ++at_, true;
    return false;
  }
  void Expect(char c) {
    if (!Accept(c)) Fail(std::string("is not a dict as NumPy writes it (expected '") + c + "')");
  }
  // Reads up to the next matching quote with no escape handling, so 'descr': '<u2' gives "<u2".
  std::string String() {
    SkipSpaces();
    if (at_ >= text_.size() || (text_[at_] != '\'' && text_[at_] != '"'))
      Fail("is not a dict as NumPy writes it (expected a quoted key or value)");
    const char quote = text_[at_++];
    const std::size_t end = text_.find(quote, at_);
    if (end == std::string_view::npos) Fail("has an unclosed string");
    const std::string value(text_.substr(at_, end - at_));
    at_ = end + 1;
    return value;
  }
  bool Boolean() {
    SkipSpaces();
    for (const auto& [word, value] : {std::pair{"True", true}, std::pair{"False", false}})
      if (text_.substr(at_, std::strlen(word)) == word) return at_ += std::strlen(word), value;
    Fail("has a 'fortran_order' that is neither True nor False");
  }
  // Takes only digits, so a sign is never consumed; a shape such as (-1, 2) fails either here or
  // at the separator that follows.
  std::int64_t Integer() {
    SkipSpaces();
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    const std::optional<std::int64_t> value = ParseInteger(text_.substr(start, at_ - start));
    if (!value) Fail("has a 'shape' that is not a tuple of sizes");
    return *value;
  }
  // A one-tuple "(5,)" gives {5}, because the comma is taken and the loop then finds ')'. "()"
  // gives an empty shape, which LayoutOf rejects.
  std::vector<std::int64_t> Shape() {
    std::vector<std::int64_t> shape;
    Expect('(');
    while (!Accept(')')) {
      // The check runs before each push, so eight axes pass and a ninth fails.
      if (shape.size() == 8) Fail("has a 'shape' of more than 8 axes");
      shape.push_back(Integer());
      if (!Accept(',')) {
        Expect(')');
        break;
      }
    }
    return shape;
  }

  std::string_view text_;
  const std::string& name_;
  std::size_t at_ = 0;
};

struct NpyType {
  std::string_view descr;
  VoxelKind kind;
  std::string_view name;
};

// '|' and '<' both map single bytes to kLabel8, and '>' entries map to the swapped kinds. Any
// other descr, such as '<f4', leaves TypeOf without a match.
constexpr NpyType kTypes[] = {
    {"|u1", VoxelKind::kLabel8, "uint8"},        {"<u1", VoxelKind::kLabel8, "uint8"},
    {"<u2", VoxelKind::kLabel16, "uint16"},      {">u2", VoxelKind::kLabel16Swapped, "uint16"},
    {"<u4", VoxelKind::kLabel32, "uint32"},      {">u4", VoxelKind::kLabel32Swapped, "uint32"},
    {"<i2", VoxelKind::kSignedLabel16, "int16"}, {">i2", VoxelKind::kSignedLabel16Swapped, "int16"},
};

// The header's length field and where the dict starts, by version.
std::pair<std::uint64_t, std::size_t> HeaderExtent(std::span<const std::uint8_t> bytes,
                                                   const std::string& name) {
  // The caller has checked for at least 10 bytes, so bytes 6 to 9 exist. Example: version 1 with
  // bytes 8 and 9 being 0x76 and 0x00 gives a length of 118, with the dict running from 10 to 128.
  const int major = bytes[6];
  if (major == 1) return {bytes[8] | bytes[9] << 8, 10};
  if ((major == 2 || major == 3) && bytes.size() >= 12)
    return {bytes[8] | bytes[9] << 8 | bytes[10] << 16 | std::uint64_t{bytes[11]} << 24, 12};
  throw VolumeError(name + ": NumPy file version " + std::to_string(major) +
                    " is not one this program reads (1, 2, 3)");
}

// When several entries share a descr, the last one found would win; the table has no duplicates.
StoredLayout LayoutOf(const NpyHeader& header, const std::string& name) {
  StoredLayout layout;
  layout.format = "NumPy";
  const NpyType* type = nullptr;
  for (const NpyType& t : kTypes)
    if (t.descr == header.descr) type = &t;
  if (type == nullptr)
    throw VolumeError(name + ": NumPy type " + Quoted(header.descr) +
                      " is not a label type this program reads (uint8, uint16, uint32, int16)");
  if (header.shape.size() != 3)
    throw VolumeError(name + ": a NumPy volume has 3 axes (z, y, x); this array has " +
                      std::to_string(header.shape.size()));
  // Shape (z, y, x): in C order x varies fastest, in Fortran order z.
  layout.size = {header.shape[2], header.shape[1], header.shape[0]};
  layout.kind = type->kind;
  layout.type = type->name;
  layout.z_fastest = header.fortran_order;
  return layout;
}

}  // namespace

// Only the magic is checked; the version and the header are validated later, by DecodeNpy.
bool LooksLikeNpy(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kMagicSize && std::memcmp(bytes.data(), kMagic, kMagicSize) == 0;
}

Volume DecodeNpy(const SourceBytes& file, const DataFileOpener&, const VolumeOptions& options) {
  if (!LooksLikeNpy(file.bytes) || file.bytes.size() < 10)
    throw VolumeError(file.name + ": not a NumPy file (no \\x93NUMPY signature)");
  const auto [length, start] = HeaderExtent(file.bytes, file.name);
  // start never exceeds the size at this point (10 after the size check, or 12 after
  // HeaderExtent's own check), so the subtraction cannot wrap.
  if (length > file.bytes.size() - start)
    throw VolumeError(file.name + ": the NumPy header runs past the end of the file");
  const std::string_view text(reinterpret_cast<const char*>(file.bytes.data()) + start, length);
  StoredLayout layout = LayoutOf(DictReader(Trimmed(text), file.name).Read(), file.name);
  layout.data_offset = start + length;
  // data_offset is at most the file's size, so held is never negative. Only a surplus of bytes is
  // rejected here, as a sign that the header does not match the data.
  const std::uint64_t held = file.bytes.size() - layout.data_offset;
  const std::uint64_t needed = VoxelBytes(layout.size, layout.kind, file.name);
  if (held > needed)
    throw VolumeError(file.name + ": the data holds " + std::to_string(held) +
                      " bytes; the header's " + SizeText(layout.size) + " " + layout.type +
                      " voxels take " + std::to_string(needed) + " (the header is wrong)");
  return MakeVolume(layout, file, options);
}

}  // namespace quadmesh::volumes
