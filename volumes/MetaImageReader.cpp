// MetaImage files: "Key = Value" lines, the last of them ElementDataFile,
// followed by the data (.mha, "ElementDataFile = LOCAL") or naming the data's
// file (.mhd). Read: NDims, DimSize, ElementType, ElementNumberOfChannels,
// ElementSpacing, Offset (or Origin, Position), BinaryDataByteOrderMSB (or
// ElementByteOrderMSB), CompressedData (zlib), HeaderSize, and
// TransformMatrix, which must not turn the axes. Keys are matched in any case.
#include <cmath>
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

// One ElementType this reader takes: its lower-case header name, its width in bytes, whether it is
// signed, and the name shown as the layout's type.
struct MetaType {
  std::string_view name;
  int bytes;
  bool is_signed;
  std::string_view shown;
};

constexpr MetaType kTypes[] = {
    {"met_uchar", 1, false, "uint8"},
    {"met_ushort", 2, false, "uint16"},
    {"met_uint", 4, false, "uint32"},
    {"met_short", 2, true, "int16"},
};

using Fields = std::map<std::string, std::string>;

// The header's fields with trimmed values, and end, the byte offset just past the ElementDataFile
// line, where attached data starts.
struct MetaHeader {
  Fields fields;  // by lower-case key
  std::size_t end = 0;
};

// Reads "Key = Value" lines until ElementDataFile, skipping blank lines and splitting at the first
// '=', so a value may itself hold '='. Any earlier line without '=' throws, and so does a header
// with no ElementDataFile line.
MetaHeader ReadHeader(std::span<const std::uint8_t> bytes, const std::string& name) {
  MetaHeader header;
  HeaderLines lines(bytes);
  std::string_view line;
  while (lines.Next(line)) {
    if (Trimmed(line).empty()) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
      throw VolumeError(name + ": MetaImage header line " + Quoted(line) +
                        " is not \"Key = Value\"");
    const std::string key = Lowered(Trimmed(line.substr(0, equals)));
    // A key given twice keeps its last value.
    header.fields[key] = std::string(Trimmed(line.substr(equals + 1)));
    if (key == "elementdatafile") {
      header.end = lines.Offset();
      // Stops at once, so the bytes after this line are never split into lines, even when binary
      // data follows.
      return header;
    }
  }
  throw VolumeError(name + ": MetaImage header has no ElementDataFile line");
}

// Turns the fields into a StoredLayout. Read fills the type and sizes, then the data's place and
// encoding, then the spacing and origin; the first field that fails a check throws a VolumeError
// naming the file.
class LayoutReader {
 public:
  LayoutReader(const Fields& fields, const std::string& name) : fields_(fields), name_(name) {}

  StoredLayout Read() {
    layout_.format = "MetaImage";
    ReadTypeAndSizes();
    ReadData();
    ReadPlacement();
    return layout_;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw VolumeError(name_ + ": MetaImage " + what);
  }
  const std::string* Field(const std::string& key) const {
    const auto found = fields_.find(key);
    return found == fields_.end() ? nullptr : &found->second;
  }
  const std::string& Required(const std::string& key, const char* shown) const {
    const std::string* value = Field(key);
    if (value == nullptr) Fail(std::string("header has no ") + shown);
    return *value;
  }
  bool Flag(const std::string& key) const {
    const std::string* value = Field(key);
    // Only "true" in any case, or exactly "1", counts; a missing key, "yes" or "0" is false.
    return value != nullptr && (Lowered(*value) == "true" || *value == "1");
  }
  // The first of the keys that is present decides. Offset is used before Origin and Position, and
  // if Offset is not three numbers the reader fails even when a later key would parse.
  std::optional<Volume::Triple> Triple(const std::vector<std::string>& keys) const {
    for (const std::string& key : keys)
      if (const std::string* text = Field(key)) {
        const auto numbers = ParseNumbers(*text, 3);
        if (!numbers) Fail(key + " " + Quoted(*text) + " is not 3 numbers");
        return Volume::Triple{(*numbers)[0], (*numbers)[1], (*numbers)[2]};
      }
    return std::nullopt;
  }

  void ReadTypeAndSizes() {
    const std::string& dims = Required("ndims", "NDims");
    // The value must be exactly "3"; "03" or "3.0" fails.
    if (dims != "3") Fail("NDims " + Quoted(dims) + " is not 3");
    const std::string type_name = Lowered(Required("elementtype", "ElementType"));
    const MetaType* type = nullptr;
    for (const MetaType& t : kTypes)
      if (t.name == type_name) type = &t;
    if (type == nullptr)
      Fail("ElementType " + Quoted(Required("elementtype", "ElementType")) +
           " is not a label type this program reads (MET_UCHAR, MET_USHORT, MET_UINT, "
           "MET_SHORT)");
    const std::string* channels = Field("elementnumberofchannels");
    // Three channels are read only with MET_UCHAR, as RGB; any other channel count but "1" fails.
    const bool rgb = channels != nullptr && *channels == "3";
    if (channels != nullptr && *channels != "1" && !(rgb && type->bytes == 1))
      Fail("ElementNumberOfChannels " + Quoted(*channels) + " is not 1 (or 3 with MET_UCHAR)");
    const std::vector<std::string_view> sizes = Words(Required("dimsize", "DimSize"));
    if (sizes.size() != 3)
      Fail("DimSize " + Quoted(Required("dimsize", "DimSize")) + " is not 3 sizes");
    for (int axis = 0; axis < 3; ++axis) {
      const std::optional<std::int64_t> size = ParseInteger(sizes[axis]);
      if (!size || *size < 1)
        Fail("DimSize " + Quoted(Required("dimsize", "DimSize")) + " is not 3 sizes >= 1");
      layout_.size[axis] = *size;
    }
    // Either byte-order key set true passes msb to LabelKind; the flag plays no part for RGB.
    const bool msb = Flag("binarydatabyteordermsb") || Flag("elementbyteordermsb");
    layout_.kind = rgb ? VoxelKind::kRgb : LabelKind(type->bytes, type->is_signed, msb);
    layout_.type = rgb ? "RGB" : std::string(type->shown);
  }

  void ReadData() {
    // A BinaryData key that is present but not true, such as "False", fails; a missing key is
    // taken as binary.
    if (const std::string* binary = Field("binarydata"); binary != nullptr && !Flag("binarydata"))
      Fail("text data (BinaryData = False) is not read");
    if (Flag("compresseddata")) layout_.encoding = Encoding::kCompressed;
    const std::string& file = Required("elementdatafile", "ElementDataFile");
    if (Lowered(file) != "local") {
      // A file list (LIST), a pattern with '%', or a name with spaces is refused, so only a single
      // data file name is kept.
      if (file.starts_with("LIST") || file.find('%') != std::string::npos ||
          Words(file).size() != 1)
        Fail("data in several files (" + Quoted(file) + ") is not read; join them into one");
      layout_.data_file = file;
    }
    if (const std::string* size = Field("headersize")) {
      const std::optional<std::int64_t> skip = ParseInteger(*size);
      // HeaderSize -1 is kept as data_at_end only for raw data. For compressed data, -1 fails like
      // any other negative, and a size of kSizeLimit or more fails too.
      if (skip == -1 && layout_.encoding == Encoding::kRaw)
        layout_.data_at_end = true;
      else if (!skip || *skip < 0 || static_cast<std::uint64_t>(*skip) >= kSizeLimit)
        Fail("HeaderSize " + Quoted(*size) + " is not a size (or -1 for raw data)");
      else
        layout_.data_offset = static_cast<std::uint64_t>(*skip);
    }
  }

  void ReadPlacement() {
    for (const char* key : {"transformmatrix", "rotation", "orientation"})
      if (const std::string* text = Field(key)) {
        const auto matrix = ParseNumbers(*text, 9);
        if (!matrix) Fail(std::string(key) + " " + Quoted(*text) + " is not 9 numbers");
        for (int i = 0; i < 9; ++i)
          if ((*matrix)[i] != (i % 4 == 0 ? 1.0 : 0.0))
            Fail(std::string(key) + " " + Quoted(*text) +
                 " turns the axes (only an axis-aligned grid is read); resample the volume "
                 "onto its axes first");
      }
    layout_.spacing = Triple({"elementspacing"});
    layout_.origin = Triple({"offset", "origin", "position"});
  }

  const Fields& fields_;
  const std::string& name_;
  StoredLayout layout_;
};

}  // namespace

// The first key of a MetaImage header: ObjectType (as ITK writes it) or NDims.
bool LooksLikeMetaImage(std::span<const std::uint8_t> bytes) {
  // Only the first line, within the first 256 bytes, is looked at.
  HeaderLines lines(bytes.first(std::min<std::size_t>(bytes.size(), 256)));
  std::string_view line;
  if (!lines.Next(line)) return false;
  const std::string key = Lowered(Trimmed(line.substr(0, line.find('='))));
  // A first line without '=' fails even when its text reads like a key.
  return line.find('=') != std::string_view::npos && (key == "objecttype" || key == "ndims");
}

Volume DecodeMetaImage(const SourceBytes& file, const DataFileOpener& open,
                       const VolumeOptions& options) {
  const MetaHeader header = ReadHeader(file.bytes, file.name);
  StoredLayout layout = LayoutReader(header.fields, file.name).Read();
  const bool attached = layout.data_file.empty();
  // Attached data follows the header line ElementDataFile = LOCAL; HeaderSize
  // counts the bytes to skip in a data file of its own.
  if (attached) {
    // For attached data the start is always the header's end; any HeaderSize value, including -1,
    // is set aside here.
    layout.data_offset = header.end;
    layout.data_at_end = false;
  }
  if (layout.encoding == Encoding::kCompressed) {
    // The offset found so far moves to compressed_offset and data_offset is reset to 0, for
    // attached data as well as for a separate file.
    layout.compressed_offset = layout.data_offset;
    layout.data_offset = 0;
  }
  // Attached data is read from the header's own bytes; otherwise the caller's opener is given the
  // ElementDataFile value as written.
  return MakeVolume(layout, attached ? file : open(layout.data_file), options);
}

}  // namespace quadmesh::volumes
