// The VTK files of a volume mesh, legacy and XML: both read into the same
// arrays, from which one function makes the model.
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "core/MeshFileOptions.h"
#include "tests/support/VtuArrays.h"
#include "tests/writers/VolumeDecoders.h"

namespace volume_files {

namespace {

// VTK types 5 and 9, the two face kinds GmshKind produces; every other type counts as a solid
// cell.
bool IsFace(int type) { return type == 9 || type == 5; }

// The arrays a VTK unstructured grid of a volume mesh holds.
struct VtkArrays {
  std::vector<double> points;  // x y z, a point after another
  // Zero-based point indices of all cells, one cell after another.
  std::vector<long> connectivity;
  // For a tetra followed by a hexahedron this is 4, 12.
  std::vector<long> offsets;  // each cell's end in the connectivity
  std::vector<long> types;
  // Per-cell arrays by name; ModelOf requires "material" and reads "boundary" if it is present.
  std::map<std::string, std::vector<double>> cell_data;
  std::map<long, std::string> tag_names;  // the field data: value -> name
};

// Builds the model from either reader's arrays; a cell's group comes from its material id, and a
// face's group from the name of its boundary tag.
VolumeModel ModelOf(const VtkArrays& arrays) {
  VolumeModel model;
  // Reads complete triples only; one or two values left over at the end are dropped.
  for (std::size_t i = 0; i + 2 < arrays.points.size(); i += 3)
    model.points.push_back({arrays.points[i], arrays.points[i + 1], arrays.points[i + 2]});
  if (arrays.offsets.size() != arrays.types.size())
    throw std::runtime_error("offsets and types of different counts");
  // at throws when there is no material array; a missing boundary array makes every tag 0.
  const auto& materials = arrays.cell_data.at("material");
  const std::vector<double>* tags =
      arrays.cell_data.contains("boundary") ? &arrays.cell_data.at("boundary") : nullptr;
  long start = 0;
  for (std::size_t c = 0; c < arrays.types.size(); ++c) {
    Element element{static_cast<int>(arrays.types[c]), {}, {}};
    // Each cell's points run from the previous cell's end to its own; connectivity.at throws if an
    // offset passes the end of the array.
    for (long i = start; i < arrays.offsets[c]; ++i)
      element.points.push_back(arrays.connectivity.at(static_cast<std::size_t>(i)));
    start = arrays.offsets[c];
    const double tag = tags ? tags->at(c) : 0;
    if (IsFace(element.type)) {
      // A face must carry material 0 and a boundary tag that the field data names; otherwise a
      // problem is recorded, and an unnamed tag leaves the face with an empty group.
      if (materials.at(c) != 0) model.problems.push_back("a face of a material");
      if (!arrays.tag_names.contains(static_cast<long>(tag)))
        model.problems.push_back("a face of an unnamed tag");
      else
        element.group = arrays.tag_names.at(static_cast<long>(tag));
      model.faces.push_back(element);
    } else {
      // All cells must come before the faces: once a face has been seen, each later cell adds a
      // problem.
      if (!model.faces.empty()) model.problems.push_back("a cell after a face");
      if (tag != 0) model.problems.push_back("a cell with a boundary tag");
      // The material id, printed as an integer, becomes the cell's group, so 3.0 gives "3".
      std::ostringstream id;
      id << static_cast<std::uint64_t>(materials.at(c));
      element.group = id.str();
      model.cells.push_back(element);
    }
  }
  // Each named tag is also recorded in names as "field NAME = VALUE".
  for (const auto& [value, name] : arrays.tag_names)
    model.names.insert("field " + name + " = " + std::to_string(value));
  return model;
}

// The legacy text's words, line by line; every line must end in CR LF.
class LegacyWords {
 public:
  // Keeps a reference, so the text must outlive the reader.
  explicit LegacyWords(const std::string& text) : text_(text) {}
  bool AtEnd() const { return at_ >= text_.size(); }
  // Returns the next line's whitespace-separated words and moves past that line.
  std::vector<std::string> Line() {
    const std::size_t end = text_.find('\n', at_);
    // Throws at the end of the text, on a final line without '\n', on a bare '\n' and on a '\n'
    // with no CR before it; the end == at_ test also keeps text_[end - 1] from reading the
    // previous line.
    if (end == std::string::npos || end == at_ || text_[end - 1] != '\r')
      throw std::runtime_error("a line that does not end in CR LF");
    // The CR is cut off before the words are split.
    std::istringstream line(text_.substr(at_, end - 1 - at_));
    at_ = end + 1;
    std::vector<std::string> words;
    for (std::string word; line >> word;) words.push_back(word);
    return words;
  }
  // Reads whole lines until count numbers are in hand; a line that carries past the count throws,
  // so with count 6 and four numbers per line, the second line brings 8 and fails.
  std::vector<double> Numbers(std::size_t count) {
    std::vector<double> numbers;
    while (numbers.size() < count) {
      for (const std::string& word : Line()) numbers.push_back(std::stod(word));
    }
    if (numbers.size() != count) throw std::runtime_error("more numbers on a line than counted");
    return numbers;
  }

 private:
  const std::string& text_;
  std::size_t at_ = 0;
};

// The word at position at, read as a long; stol throws if it is not a number.
long Count(const std::vector<std::string>& line, std::size_t at) {
  if (line.size() <= at) throw std::runtime_error("a count is missing");
  return std::stol(line[at]);
}

}  // namespace

VolumeModel DecodeVolumeLegacy(const std::string& text) {
  LegacyWords in(text);
  // The four header lines are compared after their words are joined with single spaces; the second
  // line, the title, is read but not compared.
  for (const char* expected :
       {"# vtk DataFile Version 2.0", "", "ASCII", "DATASET UNSTRUCTURED_GRID"}) {
    std::vector<std::string> line = in.Line();
    std::string joined;
    for (const std::string& word : line) joined += (joined.empty() ? "" : " ") + word;
    if (*expected != '\0' && joined != expected)
      throw std::runtime_error("not " + std::string(expected));
  }
  VtkArrays arrays;
  std::set<std::string> names;
  std::string scalars;
  while (!in.AtEnd()) {
    const std::vector<std::string> line = in.Line();
    // at throws on a line that has no words.
    const std::string& key = line.at(0);
    if (key == "FIELD") {
      // FIELD's third word is the number of arrays that follow.
      for (long n = Count(line, 2); n > 0; --n) {
        // NAME COMPONENTS TUPLES TYPE: the tags' names (one int each) come
        // first; the sides' names and the properties' pairs are not tags.
        const std::vector<std::string> head = in.Line();
        const std::vector<double> values =
            in.Numbers(static_cast<std::size_t>(Count(head, 1) * Count(head, 2)));
        // Only an int array is taken as a tag, with its first value mapping to the array's name;
        // try_emplace keeps the first name given for a value.
        if (head.at(3) == "int")
          arrays.tag_names.try_emplace(static_cast<long>(values.at(0)), head.at(0));
      }
    } else if (key == "POINTS") {
      // Recorded as, for example, "points double", with the type word as written.
      names.insert("points " + line.at(2));
      arrays.points = in.Numbers(3 * static_cast<std::size_t>(Count(line, 1)));
    } else if (key == "CELLS") {
      long end = 0;
      // Each line gives its point count and then the points; offsets are running sums, so lines
      // starting 4 and 8 give offsets 4, 12, and the header's second number is not checked.
      for (long c = Count(line, 1); c > 0; --c) {
        const std::vector<std::string> cell = in.Line();
        if (Count(cell, 0) + 1 != static_cast<long>(cell.size()))
          throw std::runtime_error("a cell line not of its count");
        for (std::size_t i = 1; i < cell.size(); ++i)
          arrays.connectivity.push_back(std::stol(cell[i]));
        arrays.offsets.push_back(end += Count(cell, 0));
      }
    } else if (key == "CELL_TYPES") {
      for (const double type : in.Numbers(static_cast<std::size_t>(Count(line, 1))))
        arrays.types.push_back(static_cast<long>(type));
    } else if (key == "CELL_DATA") {
      // Must match the cell count, so CELL_TYPES has to come before CELL_DATA.
      if (Count(line, 1) != static_cast<long>(arrays.types.size()))
        throw std::runtime_error("cell data not of every cell");
    } else if (key == "SCALARS") {
      names.insert(line.at(1) + " " + line.at(2));
      // Remembered so that the following LOOKUP_TABLE stores its values under this name.
      scalars = line.at(1);
    } else if (key == "LOOKUP_TABLE") {
      // Reads one value per cell, so this too relies on CELL_TYPES having been read.
      arrays.cell_data[scalars] = in.Numbers(arrays.types.size());
    } else {
      // Any other section, POINT_DATA for one, throws.
      throw std::runtime_error("an unknown section " + key);
    }
  }
  VolumeModel model = ModelOf(arrays);
  model.names.insert(names.begin(), names.end());
  return model;
}

namespace {

// An attribute's value in an XML element's text; empty when it has none.
std::string Attribute(std::string_view element, const std::string& name) {
  // The leading space keeps a search for type from matching inside header_type.
  const std::size_t at = element.find(" " + name + "=\"");
  if (at == std::string_view::npos) return {};
  // Skips the space, the name, '=' and the opening quote; without a closing quote the value runs
  // to the end of the text.
  const std::size_t start = at + name.size() + 3;
  return std::string(element.substr(start, element.find('"', start) - start));
}

template <class T>
std::vector<double> ValuesAs(const std::string& data) {
  // Bytes at the end that do not fill a whole value are dropped; memcpy reads each value whatever
  // its alignment.
  std::vector<double> values(data.size() / sizeof(T));
  for (std::size_t i = 0; i < values.size(); ++i) {
    T value;
    std::memcpy(&value, data.data() + i * sizeof(T), sizeof value);
    values[i] = static_cast<double>(value);
  }
  return values;
}

std::vector<double> Values(const std::string& type, const std::string& data) {
  if (type == "Float32") return ValuesAs<float>(data);
  if (type == "Float64") return ValuesAs<double>(data);
  if (type == "Int32") return ValuesAs<std::int32_t>(data);
  if (type == "Int64") return ValuesAs<std::int64_t>(data);
  if (type == "UInt32") return ValuesAs<std::uint32_t>(data);
  if (type == "UInt8") return ValuesAs<std::uint8_t>(data);
  throw std::runtime_error("an array of type " + type);
}

// Converting each double to long truncates toward zero.
std::vector<long> Longs(const std::vector<double>& values) {
  return std::vector<long>(values.begin(), values.end());
}

}  // namespace

VolumeModel DecodeVolumeVtu(const std::string& bytes) {
  const std::string_view file(bytes);
  // Only the text up to the first newline at or after byte 40 is searched, so the compressor must
  // be declared there.
  const std::string compressor = Attribute(file.substr(0, file.find('\n', 40)), "compressor");
  // No compressor means plain blocks; any name other than the zlib one is taken as LZ4.
  const quadmesh::Compression compression = compressor.empty() ? quadmesh::Compression::kNone
                                            : compressor == "vtkZLibDataCompressor"
                                                ? quadmesh::Compression::kZlib
                                                : quadmesh::Compression::kLz4;
  const std::size_t appended_at = file.find("<AppendedData encoding=\"raw\">");
  // The tag search stops where the raw appended bytes begin, so binary data is never scanned for
  // "<DataArray".
  const std::string_view xml = file.substr(0, appended_at);
  const std::size_t raw =
      appended_at == std::string_view::npos ? 0 : file.find('_', appended_at) + 1;
  VtkArrays arrays;
  std::set<std::string> names;
  for (std::size_t at = xml.find("<DataArray"); at != std::string_view::npos;
       at = xml.find("<DataArray", at + 1)) {
    const std::string_view element = xml.substr(at, xml.find('>', at) - at);
    const std::string name = Attribute(element, "Name");
    const std::string type = Attribute(element, "type");
    const std::string format = Attribute(element, "format");
    // content starts just past the start tag's '>'.
    const std::size_t content = at + element.size() + 1;
    const std::string_view text = xml.substr(content, xml.find("</DataArray>", content) - content);
    std::vector<double> values;
    // Ascii arrays carry only field data here: an Int32 one is a single tag value named by its
    // array, and every other ascii array is skipped and left out of names.
    if (format == "ascii") {
      // The tags' names come first; the sides' names and the properties'
      // pairs after them are not tags.
      if (type == "Int32") arrays.tag_names.try_emplace(std::stol(std::string(text)), name);
      continue;
    }
    if (format == "appended") {
      // The offset attribute counts from raw, and DecodeArray reads the block at that point of the
      // whole file.
      std::size_t offset = raw + std::stoul(Attribute(element, "offset"));
      values = Values(type, test_support::DecodeArray(file, offset, compression));
    } else {
      // Inline text is first decoded to bytes, which are then read as a block from their start.
      const std::string encoded = test_support::InlineArrayBytes(text, compression);
      std::size_t offset = 0;
      values = Values(type, test_support::DecodeArray(encoded, offset, compression));
    }
    names.insert(name + " " + type);
    // The four structural arrays are found by name; every other decoded array is cell data.
    if (name == "Points")
      arrays.points = values;
    else if (name == "connectivity")
      arrays.connectivity = Longs(values);
    else if (name == "offsets")
      arrays.offsets = Longs(values);
    else if (name == "types")
      arrays.types = Longs(values);
    else
      arrays.cell_data[name] = values;
  }
  VolumeModel model = ModelOf(arrays);
  model.names.insert(names.begin(), names.end());
  // substr throws when the XML has no "<Piece".
  const std::string_view piece = xml.substr(xml.find("<Piece"));
  // Compared as text, so the counts must be written in plain decimal with no leading zeros.
  if (Attribute(piece, "NumberOfPoints") != std::to_string(model.points.size()) ||
      Attribute(piece, "NumberOfCells") != std::to_string(arrays.types.size()))
    model.problems.push_back("a piece whose counts are not its arrays'");
  return model;
}

}  // namespace volume_files
