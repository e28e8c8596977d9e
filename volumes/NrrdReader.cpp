// NRRD files: a "NRRD000N" line, then "field: value" lines up to a blank line,
// after which the data follows (.nrrd), or in a file the "data file" field
// names (.nhdr). Read: dimension, type, sizes, endian, encoding (raw, gzip),
// spacings or space directions, space origin, line skip and byte skip.
// "key:=value" pairs and comments ("#") are skipped, as are fields that do
// not change the voxels (kinds, centers, units, labels, content, ...).
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "volumes/HeaderText.h"
#include "volumes/Sizes.h"
#include "volumes/VolumeError.h"
#include "volumes/VolumeFormats.h"

namespace quadmesh::volumes {
namespace {

// Decodes NRRD volumes in three stages. ReadHeader collects the "field: value" lines, with the
// keys lowercased, up to the first blank line. LayoutReader turns the type, dimension, sizes and
// endian fields, then the encoding, data file and byte skip fields, then the spacing and origin
// fields, into a StoredLayout. DecodeNrrd then picks the bytes to read: either the same file after
// its header, or a detached file opened through the DataFileOpener. It applies line skip to those
// bytes as stored and hands the result to MakeVolume. A 4-D uchar volume whose first size is 3 is
// read as RGB.
struct NrrdType {
  std::vector<std::string_view> names;
  int bytes;
  bool is_signed;
  std::string_view shown;
};

// Built once on first use. Names are compared after the type field is lowercased, so "Unsigned
// Short" matches "unsigned short".
const std::vector<NrrdType>& LabelTypes() {
  static const std::vector<NrrdType> types = {
      {{"uchar", "unsigned char", "uint8", "uint8_t"}, 1, false, "uint8"},
      {{"short", "short int", "signed short", "signed short int", "int16", "int16_t"},
       2,
       true,
       "int16"},
      {{"ushort", "unsigned short", "unsigned short int", "uint16", "uint16_t"},
       2,
       false,
       "uint16"},
      {{"uint", "unsigned int", "uint32", "uint32_t"}, 4, false, "uint32"},
  };
  return types;
}

// Returns a pointer into the static table, valid for the program's lifetime, or nullptr for a name
// such as "float".
const NrrdType* FindType(const std::string& name) {
  for (const NrrdType& type : LabelTypes())
    for (const std::string_view alias : type.names)
      if (alias == name) return &type;
  return nullptr;
}

using Fields = std::map<std::string, std::string>;

// The header's fields by name (lower case), and where the header ends.
struct NrrdHeader {
  // A field given twice keeps its last value.
  Fields fields;
  std::size_t end = 0;  // just past the blank line (or the end of a detached header)
};

// Splits each line at the first ": ", so a value may itself hold colons. For example, "Space
// Origin: (1,2,3)" is stored under "space origin". If no blank line comes before the end, end is
// wherever the lines ran out.
NrrdHeader ReadHeader(std::span<const std::uint8_t> bytes, const std::string& name) {
  NrrdHeader header;
  HeaderLines lines(bytes);
  std::string_view line;
  lines.Next(line);  // the magic, checked by the caller
  while (lines.Next(line)) {
    if (line.empty()) break;
    if (line.front() == '#' || line.find(":=") != std::string_view::npos) continue;
    // A line such as "type:uchar" with no space after the colon fails here.
    const std::size_t colon = line.find(": ");
    if (colon == std::string_view::npos)
      throw VolumeError(name + ": NRRD header line " + Quoted(line) + " is not \"field: value\"");
    header.fields[Lowered(line.substr(0, colon))] = std::string(Trimmed(line.substr(colon + 2)));
  }
  header.end = lines.Offset();
  return header;
}

// Holds references to the fields and the name, which must outlive Read. The steps inside Read must
// stay in their order, because ReadSpacing reads rgb_, which ReadTypeAndSizes sets.
class LayoutReader {
 public:
  LayoutReader(const Fields& fields, const std::string& name) : fields_(fields), name_(name) {}

  StoredLayout Read() {
    layout_.format = "NRRD";
    ReadTypeAndSizes();
    ReadEncoding();
    ReadPlacement();
    return layout_;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw VolumeError(name_ + ": NRRD " + what);
  }
  const std::string* Field(const std::string& key) const {
    const auto found = fields_.find(key);
    return found == fields_.end() ? nullptr : &found->second;
  }
  const std::string& Required(const std::string& key) const {
    const std::string* value = Field(key);
    if (value == nullptr) Fail("header has no \"" + key + "\" field");
    return *value;
  }

  // Example: dimension 4, sizes "3 64 64 32" and type uchar set rgb_ and give size {64, 64, 32}
  // with kind kRgb. Dimension 3, sizes "64 64 32" and type ushort with little endian give
  // LabelKind(2, false, false).
  void ReadTypeAndSizes() {
    const std::string type_name = Lowered(Required("type"));
    const NrrdType* type = FindType(type_name);
    if (type == nullptr)
      Fail("type " + Quoted(type_name) +
           " is not a label type this program reads (uint8, uint16, uint32, int16)");
    const std::optional<std::int64_t> dimension = ParseInteger(Required("dimension"));
    // A dimension that does not parse compares unequal to 4, so rgb_ stays false and the check
    // below fails.
    rgb_ = dimension == 4;
    if (!dimension || (*dimension != 3 && !rgb_))
      Fail("dimension " + Quoted(Required("dimension")) +
           " is not 3 (or 4 with 3 colour samples first)");
    const std::vector<std::string_view> sizes = Words(Required("sizes"));
    if (sizes.size() != static_cast<std::size_t>(*dimension))
      Fail("sizes " + Quoted(Required("sizes")) + " do not give the " + std::to_string(*dimension) +
           " axes of the dimension");
    std::vector<std::int64_t> values;
    for (const std::string_view size : sizes) {
      const std::optional<std::int64_t> value = ParseInteger(size);
      if (!value || *value < 1) Fail("sizes " + Quoted(Required("sizes")) + " are not all >= 1");
      values.push_back(*value);
    }
    if (rgb_ && (values[0] != 3 || type->bytes != 1))
      Fail("4-D volume is read only as 3 uint8 colour samples a voxel (sizes 3 W H D, uchar)");
    const std::size_t first = rgb_ ? 1 : 0;
    layout_.size = {values[first], values[first + 1], values[first + 2]};
    layout_.type = rgb_ ? "RGB" : std::string(type->shown);
    // BigEndian is only evaluated for label volumes, so an RGB header needs no endian field.
    layout_.kind =
        rgb_ ? VoxelKind::kRgb : LabelKind(type->bytes, type->is_signed, BigEndian(*type));
  }

  // Single-byte types ignore a missing endian field; wider types require it. The value is not
  // lowercased, so "Little" fails.
  bool BigEndian(const NrrdType& type) const {
    const std::string* endian = Field("endian");
    if (endian == nullptr) {
      if (type.bytes > 1) Fail("header has no \"endian\" field for a " + std::string(type.shown));
      return false;
    }
    if (*endian != "little" && *endian != "big")
      Fail("endian " + Quoted(*endian) + " is neither little nor big");
    return *endian == "big";
  }

  // The "data file" and "byte skip" spellings take precedence over "datafile" and "byteskip". A
  // value with several words, as used for file lists, is rejected. A byte skip of -1 marks the
  // data as sitting at the end only for raw encoding; with gzip it fails as negative. The skip
  // check relies on the encoding that was set just above it.
  void ReadEncoding() {
    const std::string encoding = Lowered(Required("encoding"));
    if (encoding == "gzip" || encoding == "gz")
      layout_.encoding = Encoding::kCompressed;
    else if (encoding != "raw")
      Fail("encoding " + Quoted(encoding) + " is not one this program reads (raw, gzip)");
    const std::string* data_file = Field("data file");
    if (data_file == nullptr) data_file = Field("datafile");
    if (data_file != nullptr) {
      if (data_file->starts_with("LIST") || Words(*data_file).size() != 1)
        Fail("data in several files (" + Quoted(*data_file) + ") is not read; join them into one");
      layout_.data_file = *data_file;
    }
    const std::string* byte_skip = Field("byte skip");
    if (byte_skip == nullptr) byte_skip = Field("byteskip");
    if (byte_skip != nullptr) {
      const std::optional<std::int64_t> skip = ParseInteger(*byte_skip);
      if (skip == -1 && layout_.encoding == Encoding::kRaw)
        layout_.data_at_end = true;
      else if (!skip || *skip < 0 || static_cast<std::uint64_t>(*skip) >= kSizeLimit)
        Fail("byte skip " + Quoted(*byte_skip) + " is not a size (or -1 for raw data)");
      else
        layout_.data_offset = static_cast<std::uint64_t>(*skip);
    }
  }

  // "(1.5,0,0) (0,1.5,0) (0,0,2)": one vector an axis ("none" for the colour axis).
  std::vector<std::vector<double>> Directions(const std::string& text) const {
    // Example: "none (1.5,0,0) (0,1.5,0) (0,0,2)" skips "none" and yields three vectors of three
    // numbers each.
    std::vector<std::vector<double>> directions;
    for (std::string_view word : Words(text)) {
      if (word == "none") continue;
      if (word.size() < 2 || word.front() != '(' || word.back() != ')')
        Fail("space directions " + Quoted(text) + " are not vectors \"(x,y,z)\"");
      word = word.substr(1, word.size() - 2);
      std::vector<double> vector;
      // The <= bound, together with the min over npos, makes sure the last component after the
      // final comma (or a word with no comma at all) is parsed too.
      for (std::size_t at = 0; at <= word.size();) {
        const std::size_t comma = std::min(word.find(',', at), word.size());
        const std::optional<double> value = ParseNumber(Trimmed(word.substr(at, comma - at)));
        if (!value || !std::isfinite(*value))
          Fail("space directions " + Quoted(text) + " are not vectors of numbers");
        vector.push_back(*value);
        at = comma + 1;
      }
      if (vector.size() != 3) Fail("space directions " + Quoted(text) + " are not 3-D vectors");
      directions.push_back(vector);
    }
    if (directions.size() != 3) Fail("space directions " + Quoted(text) + " are not 3 vectors");
    return directions;
  }

  // Space directions take precedence over spacings. Each axis's spacing is its vector's diagonal
  // entry, and any off-diagonal non-zero value, such as (0,1.5,0) for the first axis, fails. With
  // neither field present, spacing stays unset.
  void ReadSpacing() {
    if (const std::string* text = Field("space directions")) {
      const std::vector<std::vector<double>> directions = Directions(*text);
      Volume::Triple spacing{};
      for (int axis = 0; axis < 3; ++axis)
        for (int component = 0; component < 3; ++component) {
          const double value = directions[axis][component];
          if (component == axis) spacing[axis] = value;
          if (component != axis && value != 0)
            Fail("space directions " + Quoted(*text) +
                 " turn the axes (only a diagonal, axis-aligned grid is read); resample the "
                 "volume onto its axes first");
        }
      layout_.spacing = spacing;
      return;
    }
    if (const std::string* text = Field("spacings")) {
      std::vector<std::string_view> words = Words(*text);
      // For RGB data the colour axis comes first, so one word is dropped and the remaining words
      // are rejoined for ParseNumbers to read three numbers.
      if (rgb_ && !words.empty()) words.erase(words.begin());  // the colour axis's "nan"
      std::string spatial;
      for (const std::string_view word : words) spatial += std::string(word) + " ";
      const auto numbers = ParseNumbers(spatial, 3);
      if (!numbers) Fail("spacings " + Quoted(*text) + " are not 3 numbers");
      layout_.spacing = Volume::Triple{(*numbers)[0], (*numbers)[1], (*numbers)[2]};
    }
  }

  // The origin's parentheses and commas become spaces, so "(10,-5,2.5)" is parsed as the three
  // numbers 10, -5 and 2.5.
  void ReadPlacement() {
    if (const std::string* space = Field("space dimension"); space != nullptr && *space != "3")
      Fail("space dimension " + Quoted(*space) + " is not 3");
    ReadSpacing();
    if (const std::string* text = Field("space origin")) {
      std::string numbers = *text;
      for (char& c : numbers)
        if (c == '(' || c == ')' || c == ',') c = ' ';
      const auto origin = ParseNumbers(numbers, 3);
      if (!origin) Fail("space origin " + Quoted(*text) + " is not \"(x,y,z)\"");
      layout_.origin = Volume::Triple{(*origin)[0], (*origin)[1], (*origin)[2]};
    }
  }

  const Fields& fields_;
  const std::string& name_;
  StoredLayout layout_;
  // Set by ReadTypeAndSizes and read by ReadSpacing.
  bool rgb_ = false;
};

// Where the data starts in `data` after `line_skip` lines.
std::uint64_t AfterLines(std::span<const std::uint8_t> data, std::uint64_t start,
                         std::int64_t line_skip, const std::string& name) {
  // Advances one line per count from start; it throws when the lines run out before the count is
  // reached.
  HeaderLines lines(data, start);
  std::string_view line;
  for (std::int64_t i = 0; i < line_skip; ++i)
    if (!lines.Next(line)) throw VolumeError(name + ": NRRD line skip passes the end of the data");
  return lines.Offset();
}

// Accepts both spellings, as byte skip does. A missing field means 0; a negative or unparsable
// value fails.
std::int64_t LineSkip(const Fields& fields, const std::string& name) {
  auto found = fields.find("line skip");
  if (found == fields.end()) found = fields.find("lineskip");
  if (found == fields.end()) return 0;
  const std::optional<std::int64_t> skip = ParseInteger(found->second);
  if (!skip || *skip < 0) throw VolumeError(name + ": NRRD line skip is not a count");
  return *skip;
}

}  // namespace

// "NRRD0004" passes, while "NRRD0000" and a short buffer do not.
bool LooksLikeNrrd(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 8 && std::memcmp(bytes.data(), "NRRD000", 7) == 0 && bytes[7] >= '1' &&
         bytes[7] <= '9';
}

// For an attached raw file whose header ends at 300, with no line skip and a byte skip of 16, the
// data_offset becomes 316. For a detached file, the counting starts at 0 in the opened file.
Volume DecodeNrrd(const SourceBytes& file, const DataFileOpener& open,
                  const VolumeOptions& options) {
  if (!LooksLikeNrrd(file.bytes))
    throw VolumeError(file.name + ": not a NRRD file (no NRRD000N first line)");
  const NrrdHeader header = ReadHeader(file.bytes, file.name);
  StoredLayout layout = LayoutReader(header.fields, file.name).Read();
  const SourceBytes data = layout.data_file.empty() ? file : open(layout.data_file);
  const std::uint64_t start = layout.data_file.empty() ? header.end : 0;
  // Line skip counts lines of the file as stored, before any decompression;
  // byte skip counts bytes of the data (inflated when compressed).
  const std::uint64_t after_lines =
      AfterLines(data.bytes, start, LineSkip(header.fields, file.name), data.name);
  // Compressed data keeps byte skip in data_offset, counted in inflated bytes, and the lines
  // skipped go into compressed_offset instead.
  if (layout.encoding == Encoding::kCompressed)
    layout.compressed_offset = after_lines;
  else
    layout.data_offset += after_lines;
  return MakeVolume(layout, data, options);
}

}  // namespace quadmesh::volumes
