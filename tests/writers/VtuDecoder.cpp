/*
 * Decodes a VTK XML unstructured grid of a planar mesh into a ModelMesh. Split separates the XML
 * from the raw appended bytes, checks the root element and picks the compression. ArrayElements
 * then finds each DataArray with its section, attributes and inline text, and ReadArray turns each
 * one into doubles by its format and type. DecodeVtu turns field data into name lines and stores
 * every other array under "Section/Name". It hands them, with the Piece's counts, to ToModel,
 * which checks each array's size against those counts and builds the points and cells with their
 * cell data.
 */
#include <charconv>
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "core/MeshFileOptions.h"
#include "tests/support/VtuArrays.h"
#include "tests/writers/MeshDecoders.h"

namespace conformance {

namespace {

using quadmesh::Compression;

// A DataArray element: its attributes, its text (inline) and the section of
// the file it stands in.
struct ArrayElement {
  // Empty when the element lies inside none of the tracked sections.
  std::string section;  // "FieldData", "Points", "Cells" or "CellData"
  std::map<std::string, std::string> attributes;
  // A view into the XML between the start tag and "</DataArray>"; empty for a self-closing
  // element.
  std::string_view text;
};

// The element's attributes: name="value" pairs up to its '>'.
std::map<std::string, std::string> Attributes(std::string_view tag) {
  // Walks each '=': the name runs back to the last space or newline before it, and the value lies
  // between the double quotes. Jumping to the closing quote skips any '=' inside a value.
  // <DataArray type="Int32" Name="offsets"> gives type Int32 and Name offsets, and a repeated name
  // keeps its last value.
  std::map<std::string, std::string> attributes;
  for (std::size_t at = tag.find('='); at != std::string_view::npos; at = tag.find('=', at + 1)) {
    const std::size_t name_start = tag.find_last_of(" \n", at) + 1;
    if (at + 1 >= tag.size() || tag[at + 1] != '"')
      throw std::runtime_error("an attribute without quotes");
    const std::size_t close = tag.find('"', at + 2);
    if (close == std::string_view::npos) throw std::runtime_error("an attribute's value runs on");
    attributes[std::string(tag.substr(name_start, at - name_start))] =
        std::string(tag.substr(at + 2, close - at - 2));
    at = close;
  }
  return attributes;
}

// The start tag from at up to and including its '>'.
std::string_view TagAt(std::string_view xml, std::size_t at) {
  const std::size_t end = xml.find('>', at);
  if (end == std::string_view::npos) throw std::runtime_error("an element without its '>'");
  return xml.substr(at, end + 1 - at);
}

// The section an element at `at` stands in: the last one opened before it.
std::string SectionAt(std::string_view xml, std::size_t at) {
  std::string section;
  std::size_t latest = 0;
  // For each section, its last opening before at counts only if no closing of it follows; the
  // latest such opening wins, so an array after both <Cells> and </Points> is in Cells.
  for (const char* name : {"FieldData", "Points", "Cells", "CellData", "PointData"}) {
    const std::size_t open = xml.rfind(std::string("<") + name, at);
    const std::size_t close = xml.rfind(std::string("</") + name + ">", at);
    if (open != std::string_view::npos && open >= latest &&
        (close == std::string_view::npos || close < open)) {
      latest = open;
      section = name;
    }
  }
  return section;
}

std::vector<ArrayElement> ArrayElements(std::string_view xml) {
  std::vector<ArrayElement> arrays;
  for (std::size_t at = xml.find("<DataArray"); at != std::string_view::npos;
       at = xml.find("<DataArray", at + 1)) {
    const std::string_view tag = TagAt(xml, at);
    ArrayElement array{SectionAt(xml, at), Attributes(tag), {}};
    // A self-closing element has no text.
    if (!tag.ends_with("/>")) {
      const std::size_t close = xml.find("</DataArray>", at);
      if (close == std::string_view::npos) throw std::runtime_error("a DataArray without its end");
      array.text = xml.substr(at + tag.size(), close - at - tag.size());
    }
    arrays.push_back(std::move(array));
  }
  return arrays;
}

std::string Attribute(const std::map<std::string, std::string>& attributes,
                      const std::string& name) {
  // Throws when the attribute is absent, rather than returning empty.
  const auto found = attributes.find(name);
  if (found == attributes.end()) throw std::runtime_error("no attribute " + name);
  return found->second;
}

template <class T>
std::vector<double> Values(const std::string& bytes) {
  // Bytes left over after the whole values throw; memcpy reads each value whatever its alignment.
  if (bytes.size() % sizeof(T) != 0) throw std::runtime_error("an array of partial values");
  std::vector<double> values(bytes.size() / sizeof(T));
  for (std::size_t i = 0; i < values.size(); ++i) {
    T value;
    std::memcpy(&value, bytes.data() + i * sizeof(T), sizeof value);
    values[i] = static_cast<double>(value);
  }
  return values;
}

std::vector<double> AsciiValues(std::string_view text) {
  std::vector<double> values;
  std::size_t at = 0;
  // Values are separated by whitespace; anything that from_chars cannot read as a number, such as
  // a comma, throws.
  while ((at = text.find_first_not_of(" \n\r\t", at)) != std::string_view::npos) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (error != std::errc()) throw std::runtime_error("an ascii value that does not read");
    at = static_cast<std::size_t>(end - text.data());
    values.push_back(value);
  }
  return values;
}

// The file as its arrays, by the names they go by in their sections.
struct VtuFile {
  // Views into the caller's bytes, which must outlive the file.
  std::string_view xml;       // up to the appended data
  std::string_view appended;  // after its '_'
  Compression compression = Compression::kNone;
  std::map<std::string, std::vector<double>> arrays;  // "Cells/offsets", "CellData/rgb", ...
  // The number of components of each cell data array.
  std::map<std::string, int> components;
  std::vector<std::string> cell_data;  // names, in the file's order
};

std::vector<double> ReadArray(const VtuFile& file, const ArrayElement& array) {
  const std::string format = Attribute(array.attributes, "format");
  if (format == "ascii") return AsciiValues(array.text);
  std::string encoded;
  std::size_t at = 0;
  // Binary text is decoded to bytes and read from its start; appended data is read at the array's
  // offset into the bytes after '_'.
  if (format == "binary") {
    encoded = test_support::InlineArrayBytes(array.text, file.compression);
  } else if (format == "appended") {
    encoded = std::string(file.appended);
    at = std::stoul(Attribute(array.attributes, "offset"));
    if (at > encoded.size()) throw std::runtime_error("an offset past the appended data");
  } else {
    throw std::runtime_error("an array format " + format);
  }
  // DecodeArray moves at past the block it reads, so an inline array must leave nothing over.
  const std::string bytes = test_support::DecodeArray(encoded, at, file.compression);
  if (format == "binary" && at != encoded.size())
    throw std::runtime_error("text after an inline array");
  const std::string type = Attribute(array.attributes, "type");
  // Only these five types are accepted; any other type throws.
  if (type == "Float32") return Values<float>(bytes);
  if (type == "Float64") return Values<double>(bytes);
  if (type == "Int32") return Values<std::int32_t>(bytes);
  if (type == "Int64") return Values<std::int64_t>(bytes);
  if (type == "UInt8") return Values<std::uint8_t>(bytes);
  throw std::runtime_error("an array type " + type);
}

VtuFile Split(const std::string& bytes) {
  VtuFile file;
  // xml ends where the appended data begins, so its raw bytes are never searched for tags.
  const std::size_t appended = bytes.find("<AppendedData");
  file.xml = std::string_view(bytes).substr(0, appended);
  if (appended != std::string::npos) {
    const std::string_view tag = TagAt(bytes, appended);
    if (Attribute(Attributes(tag), "encoding") != "raw")
      throw std::runtime_error("appended data not raw");
    const std::size_t underscore = bytes.find('_', appended + tag.size());
    if (underscore == std::string::npos) throw std::runtime_error("appended data without its '_'");
    // Takes everything after the first '_' that follows the tag, with no end tag cut off; appended
    // offsets count from here.
    file.appended = std::string_view(bytes).substr(underscore + 1);
  }
  const std::size_t root = file.xml.find("<VTKFile");
  if (root == std::string_view::npos) throw std::runtime_error("no VTKFile element");
  const auto attributes = Attributes(TagAt(file.xml, root));
  // Only little-endian grids with 64-bit block headers are read.
  if (Attribute(attributes, "type") != "UnstructuredGrid" ||
      Attribute(attributes, "byte_order") != "LittleEndian" ||
      Attribute(attributes, "header_type") != "UInt64")
    throw std::runtime_error("not a little-endian UnstructuredGrid with UInt64 headers");
  // No compressor attribute means plain blocks; any compressor other than these two throws.
  if (attributes.contains("compressor")) {
    const std::string compressor = attributes.at("compressor");
    if (compressor == "vtkZLibDataCompressor")
      file.compression = Compression::kZlib;
    else if (compressor == "vtkLZ4DataCompressor")
      file.compression = Compression::kLz4;
    else
      throw std::runtime_error("a compressor " + compressor);
  }
  return file;
}

// Looks up an array and checks that it holds exactly size values, so Points/Points needs three per
// point.
const std::vector<double>& Array(const VtuFile& file, const std::string& name, std::size_t size) {
  const auto found = file.arrays.find(name);
  if (found == file.arrays.end()) throw std::runtime_error("no array " + name);
  if (found->second.size() != size)
    throw std::runtime_error("the array " + name + " is not of its size");
  return found->second;
}

// Corner counts of the VTK line, triangle and quad types; any other type throws.
std::size_t CornersOfType(double type) {
  if (type == 3) return 2;
  if (type == 5) return 3;
  if (type == 9) return 4;
  throw std::runtime_error("cell type " + std::to_string(type));
}

ModelMesh ToModel(const VtuFile& file, std::size_t points, std::size_t cells, ModelMesh mesh) {
  const std::vector<double>& xyz = Array(file, "Points/Points", 3 * points);
  for (std::size_t i = 0; i < points; ++i) {
    // Every point must lie in the plane z = 0; only x and y are kept.
    if (xyz[3 * i + 2] != 0) throw std::runtime_error("a point off the plane");
    mesh.points.push_back({xyz[3 * i], xyz[3 * i + 1]});
  }
  const std::vector<double>& offsets = Array(file, "Cells/offsets", cells);
  const std::vector<double>& types = Array(file, "Cells/types", cells);
  const std::vector<double>& connectivity =
      Array(file, "Cells/connectivity", cells ? static_cast<std::size_t>(offsets.back()) : 0);
  double start = 0;
  for (std::size_t c = 0; c < cells; ++c) {
    // Each offset must step by its type's corner count, so a triangle after a quad that ends at 4
    // needs offset 7.
    if (offsets[c] - start != static_cast<double>(CornersOfType(types[c])))
      throw std::runtime_error("a cell's corners not of its type");
    ModelCell cell;
    for (auto i = static_cast<std::size_t>(start); i < offsets[c]; ++i) {
      // Indices are checked against the point count, and each corner is stored as its coordinates
      // rather than as an index.
      if (connectivity[i] < 0 || connectivity[i] >= static_cast<double>(points))
        throw std::runtime_error("a cell names no point");
      cell.corners.push_back(mesh.points[static_cast<std::size_t>(connectivity[i])]);
    }
    start = offsets[c];
    // Each cell data array holds n values per cell; cell c takes values n*c up to n*(c+1), so cell
    // 2 of a three-component array takes values 6 to 8.
    for (const std::string& name : file.cell_data) {
      const auto n = static_cast<std::size_t>(file.components.at(name));
      const std::vector<double>& values = Array(file, "CellData/" + name, n * cells);
      SetData(cell, name,
              std::vector<double>(values.begin() + static_cast<long>(n * c),
                                  values.begin() + static_cast<long>(n * (c + 1))));
    }
    mesh.cells.push_back(std::move(cell));
  }
  Normalise(mesh);
  return mesh;
}

}  // namespace

ModelMesh DecodeVtu(const std::string& bytes) {
  VtuFile file = Split(bytes);
  ModelMesh mesh;
  for (const ArrayElement& array : ArrayElements(file.xml)) {
    const std::string name = Attribute(array.attributes, "Name");
    std::vector<double> values = ReadArray(file, array);
    if (array.section == "FieldData") {
      std::string text;
      // Field data goes into names as "field NAME = v1 v2 ..." and is not stored as an array.
      for (double v : values) text += (text.empty() ? "" : " ") + NumberText(v);
      mesh.names.insert("field " + name + " = " + text);
      continue;
    }
    if (array.section == "CellData") {
      // The order and component count (1 when the attribute is absent) decide which cell data
      // ToModel attaches, and how many values each cell gets.
      file.cell_data.push_back(name);
      file.components[name] = array.attributes.contains("NumberOfComponents")
                                  ? std::stoi(array.attributes.at("NumberOfComponents"))
                                  : 1;
    }
    // Keyed as, for example, "Cells/offsets"; a second array with the same section and name
    // throws, and arrays in other sections are stored but never read by ToModel.
    if (!file.arrays.emplace(array.section + "/" + name, std::move(values)).second)
      throw std::runtime_error("two arrays " + name);
  }
  // The Piece's counts give the sizes that every array is checked against.
  const std::size_t piece = file.xml.find("<Piece");
  if (piece == std::string_view::npos) throw std::runtime_error("no Piece");
  const auto counts = Attributes(TagAt(file.xml, piece));
  return ToModel(file, std::stoul(Attribute(counts, "NumberOfPoints")),
                 std::stoul(Attribute(counts, "NumberOfCells")), std::move(mesh));
}

}  // namespace conformance
