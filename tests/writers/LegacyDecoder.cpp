#include <charconv>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "tests/writers/MeshDecoders.h"

namespace conformance {

namespace {

// The file's words after its four header lines, with checked reads.
class Words {
 public:
  explicit Words(const std::string& text) : in_(text) {}

  std::string Line() {
    std::string line;
    if (!std::getline(in_, line)) throw std::runtime_error("the file ends in its header");
    if (line.ends_with('\r')) line.pop_back();
    return line;
  }
  bool Next(std::string& word) { return static_cast<bool>(in_ >> word); }
  std::string Word(const char* what) {
    std::string word;
    if (!(in_ >> word)) throw std::runtime_error(std::string("no ") + what);
    return word;
  }
  long Count(const char* what, long most) {
    const long n = Number<long>(what);
    // Counts beyond the file's own length would only allocate.
    if (n < 0 || n > most) throw std::runtime_error(std::string("an impossible ") + what);
    return n;
  }
  template <class T>
  T Number(const char* what) {
    const std::string word = Word(what);
    T value{};
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size())
      throw std::runtime_error(std::string("'") + word + "' is no " + what);
    return value;
  }
  void Expect(const std::string& word) {
    const std::string found = Word(word.c_str());
    if (found != word) throw std::runtime_error("'" + found + "' where " + word + " was expected");
  }

 private:
  std::istringstream in_;
};

// VTK's cell types: VTK_LINE 3, VTK_TRIANGLE 5, VTK_QUAD 9.
std::size_t CornersOfType(long type) {
  switch (type) {
    case 3:
      return 2;
    case 5:
      return 3;
    case 9:
      return 4;
  }
  throw std::runtime_error("cell type " + std::to_string(type));
}

struct LegacyFile {
  std::vector<Point> points;
  std::vector<std::vector<long>> cells;
  std::vector<long> types;
  std::map<std::string, std::vector<std::vector<double>>> data;  // each cell's tuple by name
};

void ReadFieldData(Words& in, long most, ModelMesh& mesh) {
  in.Word("the field's name");
  for (long n = in.Count("number of field arrays", most); n > 0; --n) {
    const std::string name = in.Word("a field array's name");
    const long components = in.Count("field components", most);
    const long tuples = in.Count("field tuples", most);
    in.Word("a field array's type");
    std::string values;
    for (long i = 0; i < components * tuples; ++i)
      values += (i ? " " : "") + NumberText(in.Number<double>("a field value"));
    mesh.names.insert("field " + name + " = " + values);
  }
}

void ReadPoints(Words& in, long most, LegacyFile& file) {
  const long n = in.Count("number of points", most);
  in.Word("the points' type");
  for (long i = 0; i < n; ++i) {
    const double x = in.Number<double>("x"), y = in.Number<double>("y");
    if (in.Number<double>("z") != 0) throw std::runtime_error("a point off the plane");
    file.points.push_back({x, y});
  }
}

void ReadCells(Words& in, long most, LegacyFile& file) {
  const long n = in.Count("number of cells", most);
  const long size = in.Count("size of the cells' list", most);
  long read = 0;
  for (long i = 0; i < n; ++i) {
    std::vector<long> cell(static_cast<std::size_t>(in.Count("a cell's corners", 8)));
    for (long& point : cell) {
      point = in.Count("a point index", most);
      if (point >= static_cast<long>(file.points.size()))
        throw std::runtime_error("a cell names no point");
    }
    read += 1 + static_cast<long>(cell.size());
    file.cells.push_back(std::move(cell));
  }
  if (read != size) throw std::runtime_error("the cells' list is not of its given size");
}

void ReadCellData(Words& in, long most, LegacyFile& file) {
  if (in.Count("number of cell data", most) != static_cast<long>(file.cells.size()))
    throw std::runtime_error("cell data not for every cell");
  std::string word;
  while (in.Next(word)) {
    if (word != "SCALARS") throw std::runtime_error("'" + word + "' in the cell data");
    const std::string name = in.Word("a scalar's name");
    in.Word("a scalar's type");
    const long components = in.Count("scalar components", 4);
    in.Expect("LOOKUP_TABLE");
    in.Word("a lookup table");
    auto& tuples = file.data[name];
    for (std::size_t i = 0; i < file.cells.size(); ++i) {
      std::vector<double> tuple;
      for (long c = 0; c < components; ++c) tuple.push_back(in.Number<double>("a scalar"));
      tuples.push_back(tuple);
    }
  }
}

ModelMesh ToModel(const LegacyFile& file, ModelMesh mesh) {
  mesh.points = file.points;
  if (file.types.size() != file.cells.size())
    throw std::runtime_error("cell types not for every cell");
  for (std::size_t i = 0; i < file.cells.size(); ++i) {
    if (CornersOfType(file.types[i]) != file.cells[i].size())
      throw std::runtime_error("a cell's corners not of its type");
    ModelCell cell;
    for (long point : file.cells[i])
      cell.corners.push_back(file.points[static_cast<std::size_t>(point)]);
    for (const auto& [name, tuples] : file.data) SetData(cell, name, tuples[i]);
    mesh.cells.push_back(std::move(cell));
  }
  Normalise(mesh);
  return mesh;
}

}  // namespace

ModelMesh DecodeLegacy(const std::string& text) {
  Words in(text);
  if (!in.Line().starts_with("# vtk DataFile Version ")) throw std::runtime_error("not a VTK file");
  in.Line();  // the title
  if (in.Line() != "ASCII") throw std::runtime_error("not ASCII");
  if (in.Line() != "DATASET UNSTRUCTURED_GRID")
    throw std::runtime_error("not an unstructured grid");
  const long most = static_cast<long>(text.size());
  ModelMesh mesh;
  LegacyFile file;
  std::string word;
  while (in.Next(word)) {
    if (word == "FIELD")
      ReadFieldData(in, most, mesh);
    else if (word == "POINTS")
      ReadPoints(in, most, file);
    else if (word == "CELLS")
      ReadCells(in, most, file);
    else if (word == "CELL_TYPES")
      for (long n = in.Count("number of cell types", most); n > 0; --n)
        file.types.push_back(in.Number<long>("a cell type"));
    else if (word == "CELL_DATA")
      ReadCellData(in, most, file);
    else
      throw std::runtime_error("an unknown keyword " + word);
  }
  return ToModel(file, std::move(mesh));
}

}  // namespace conformance
