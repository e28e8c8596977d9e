#include "tests/support/SolverFiles.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace test_support {

namespace {

// An MSH file's values in order: whitespace-separated tokens in the ASCII
// variant; in the binary one, native words of each field's own size (int for
// dimensions, entity tags and element types; size_t for counts and node and
// element tags; double for coordinates). Every read checks the bytes are there.
class MshCursor {
 public:
  explicit MshCursor(std::string_view bytes) : bytes_(bytes) {}

  void SetBinary(bool binary) { binary_ = binary; }
  bool AtEnd() {
    SkipSpace();
    return at_ == bytes_.size();
  }
  // A section's name or a word of the text, and the end of its line.
  std::string Word() {
    SkipSpace();
    const std::size_t start = at_;
    while (at_ < bytes_.size() && !IsSpace(bytes_[at_])) ++at_;
    if (start == at_) throw std::runtime_error("a word was expected at the end of the file");
    std::string word(bytes_.substr(start, at_ - start));
    if (at_ < bytes_.size() && bytes_[at_] == '\n') ++at_;
    return word;
  }
  void Expect(std::string_view word) {
    const std::string found = Word();
    if (found != word)
      throw std::runtime_error("'" + found + "' where " + std::string(word) + " was expected");
  }
  // The newline after a text line, before binary data.
  void EndLine() {
    if (at_ >= bytes_.size() || bytes_[at_] != '\n') throw std::runtime_error("no end of line");
    ++at_;
  }
  long Int(const char* what) { return binary_ ? Binary<std::int32_t>(what) : TextLong(what); }
  long Size(const char* what) {
    const long value = binary_ ? static_cast<long>(Binary<std::uint64_t>(what)) : TextLong(what);
    // A count larger than the file could hold would only allocate.
    if (value < 0 || static_cast<std::size_t>(value) > bytes_.size())
      throw std::runtime_error(std::string("an impossible ") + what);
    return value;
  }
  double Double(const char* what) {
    if (binary_) return Binary<double>(what);
    const std::string_view token = Token(what);
    double value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error != std::errc() || end != token.data() + token.size())
      throw std::runtime_error(std::string("cannot read ") + what);
    return value;
  }
  double TextDouble(const char* what) {
    const std::string_view token = Token(what);
    double value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error != std::errc() || end != token.data() + token.size())
      throw std::runtime_error(std::string("cannot read ") + what);
    return value;
  }
  long TextLong(const char* what) {
    const std::string_view token = Token(what);
    long value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error != std::errc() || end != token.data() + token.size())
      throw std::runtime_error(std::string("cannot read ") + what);
    return value;
  }
  // A name in double quotes, to the closing quote: it may hold spaces.
  std::string Quoted() {
    SkipSpace();
    if (at_ >= bytes_.size() || bytes_[at_] != '"')
      throw std::runtime_error("a name without quotes");
    const std::size_t close = bytes_.find('"', at_ + 1);
    if (close == std::string_view::npos)
      throw std::runtime_error("a name without its closing quote");
    std::string name(bytes_.substr(at_ + 1, close - at_ - 1));
    at_ = close + 1;
    return name;
  }

 private:
  static bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
  void SkipSpace() {
    while (at_ < bytes_.size() && IsSpace(bytes_[at_])) ++at_;
  }
  std::string_view Token(const char* what) {
    SkipSpace();
    const std::size_t start = at_;
    while (at_ < bytes_.size() && !IsSpace(bytes_[at_])) ++at_;
    if (start == at_) throw std::runtime_error(std::string("cannot read ") + what);
    return bytes_.substr(start, at_ - start);
  }
  template <class T>
  T Binary(const char* what) {
    if (bytes_.size() - at_ < sizeof(T))
      throw std::runtime_error(std::string("no room for ") + what);
    T value;
    std::memcpy(&value, bytes_.data() + at_, sizeof value);
    at_ += sizeof value;
    return value;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
  bool binary_ = false;
};

void ReadMeshFormat(MshCursor& in, MshFile& file) {
  in.Expect("$MeshFormat");
  if (in.Word() != "4.1") throw std::runtime_error("not MSH 4.1");
  const long type = in.TextLong("the file type");
  if (type != 0 && type != 1) throw std::runtime_error("an unknown file type");
  if (in.TextLong("the data size") != 8) throw std::runtime_error("a data size other than 8");
  file.binary = type == 1;
  in.SetBinary(file.binary);
  if (file.binary) {
    in.EndLine();
    if (in.Int("the byte order's one") != 1) throw std::runtime_error("a foreign byte order");
  }
  in.Expect("$EndMeshFormat");
}

// Text in both variants.
void ReadPhysicalNames(MshCursor& in, MshFile& file) {
  for (long n = in.TextLong("the number of names"); n > 0; --n) {
    const int dimension = static_cast<int>(in.TextLong("a name's dimension"));
    const long tag = in.TextLong("a name's tag");
    file.physical_names.push_back({dimension, tag, in.Quoted()});
  }
  in.Expect("$EndPhysicalNames");
}

void ReadEntities(MshCursor& in, MshFile& file) {
  long counts[4];
  for (long& count : counts) count = in.Size("the number of entities");
  for (int dimension = 0; dimension < 4; ++dimension) {
    for (long i = 0; i < counts[dimension]; ++i) {
      const long tag = in.Int("an entity's tag");
      MshFile::Entity entity{};
      for (int k = 0; k < (dimension == 0 ? 3 : 6); ++k)
        entity.box[static_cast<std::size_t>(k)] = in.Double("a box");
      if (dimension == 0)
        for (int k = 0; k < 3; ++k)
          entity.box[static_cast<std::size_t>(k + 3)] = entity.box[static_cast<std::size_t>(k)];
      for (long n = in.Size("the number of physical tags"); n > 0; --n)
        entity.physicals.push_back(in.Int("a physical tag"));
      if (dimension > 0)
        for (long n = in.Size("the number of bounding entities"); n > 0; --n)
          in.Int("a bounding entity");
      if (!file.entities.emplace(std::pair(dimension, tag), entity).second)
        throw std::runtime_error("an entity listed twice");
    }
  }
  in.Expect("$EndEntities");
}

void ReadNodes(MshCursor& in, MshFile& file) {
  const long blocks = in.Size("the number of node blocks");
  const long total = in.Size("the number of nodes");
  const long least = in.Size("the least node tag");
  const long largest = in.Size("the largest node tag");
  for (long b = 0; b < blocks; ++b) {
    in.Int("a block's dimension");
    in.Int("a block's entity");
    if (in.Int("a block's parametric flag") != 0) throw std::runtime_error("parametric nodes");
    std::vector<long> tags(static_cast<std::size_t>(in.Size("a block's size")));
    for (long& tag : tags) {
      tag = in.Size("a node's tag");
      if (tag < least || tag > largest) throw std::runtime_error("a node tag out of its range");
    }
    for (long tag : tags) {
      std::array<double, 3> xyz{};
      for (double& v : xyz) v = in.Double("a coordinate");
      if (!file.nodes.emplace(tag, xyz).second) throw std::runtime_error("a node tag twice");
    }
  }
  if (static_cast<long>(file.nodes.size()) != total)
    throw std::runtime_error("nodes not as counted");
  in.Expect("$EndNodes");
}

int NodesOfType(int type) {
  switch (type) {
    case 1:
      return 2;
    case 2:
      return 3;
    case 3:
    case 4:
      return 4;
    case 5:
      return 8;
    case 6:
      return 6;
    case 7:
      return 5;
    case 15:
      return 1;
  }
  throw std::runtime_error("element type " + std::to_string(type));
}

void ReadElements(MshCursor& in, MshFile& file) {
  const long blocks = in.Size("the number of element blocks");
  const long total = in.Size("the number of elements");
  in.Size("the least element tag");
  in.Size("the largest element tag");
  std::set<long> tags;
  for (long b = 0; b < blocks; ++b) {
    MshFile::ElementBlock block{};
    block.dimension = static_cast<int>(in.Int("a block's dimension"));
    block.entity = in.Int("a block's entity");
    block.type = static_cast<int>(in.Int("a block's element type"));
    if (!file.entities.contains({block.dimension, block.entity}))
      throw std::runtime_error("elements of an entity $Entities does not list");
    const int corners = NodesOfType(block.type);
    for (long e = in.Size("a block's size"); e > 0; --e) {
      MshFile::Element element{in.Size("an element's tag"), {}};
      if (!tags.insert(element.tag).second) throw std::runtime_error("an element tag twice");
      for (int c = 0; c < corners; ++c) {
        element.nodes.push_back(in.Size("an element's node"));
        if (!file.nodes.contains(element.nodes.back()))
          throw std::runtime_error("an element names no node");
      }
      block.elements.push_back(std::move(element));
    }
    file.element_blocks.push_back(std::move(block));
  }
  if (static_cast<long>(tags.size()) != total) throw std::runtime_error("elements not as counted");
  in.Expect("$EndElements");
}

// A view's header is text in both variants: its string tags (the name
// first), real tags (the time) and integer tags (the time step, the
// components, the count). The values are "tag value" lines, or in the binary
// variant an int and a double each.
void ReadElementData(MshCursor& in, MshFile& file) {
  MshFile::ElementView view;
  const long strings = in.TextLong("the number of string tags");
  if (strings < 1) throw std::runtime_error("a view without a name");
  for (long i = 0; i < strings; ++i) {
    std::string tag = in.Quoted();
    if (i == 0) view.name = std::move(tag);
  }
  for (long n = in.TextLong("the number of real tags"); n > 0; --n) in.TextDouble("a real tag");
  std::vector<long> integers;
  for (long n = in.TextLong("the number of integer tags"); n > 0; --n)
    integers.push_back(in.TextLong("an integer tag"));
  if (integers.size() < 3 || integers[1] != 1)
    throw std::runtime_error("a view not of one component a value");
  std::size_t elements = 0;
  for (const MshFile::ElementBlock& block : file.element_blocks) elements += block.elements.size();
  if (integers[2] < 0 || static_cast<std::size_t>(integers[2]) > elements)
    throw std::runtime_error("a view of more values than elements");
  if (file.binary) in.EndLine();
  for (long i = 0; i < integers[2]; ++i) {
    const long tag = in.Int("a value's element");
    if (!view.values.emplace(tag, in.Double("a value")).second)
      throw std::runtime_error("a view gives an element two values");
  }
  in.Expect("$EndElementData");
  file.element_views.push_back(std::move(view));
}

}  // namespace

MshFile ReadMsh(const std::string& bytes) {
  MshCursor in(bytes);
  MshFile file;
  ReadMeshFormat(in, file);
  while (!in.AtEnd()) {
    const std::string section = in.Word();
    if (section == "$PhysicalNames")
      ReadPhysicalNames(in, file);
    else if (section == "$Entities")
      ReadEntities(in, file);
    else if (section == "$Nodes")
      ReadNodes(in, file);
    else if (section == "$Elements")
      ReadElements(in, file);
    else if (section == "$ElementData")
      ReadElementData(in, file);
    else
      throw std::runtime_error("an unknown section " + section);
  }
  return file;
}

std::vector<FileCell> ReadMshCells(const std::string& text) {
  const MshFile file = ReadMsh(text);
  std::map<long, std::string> names;  // of the surfaces' groups
  for (const MshFile::PhysicalName& name : file.physical_names)
    if (name.dimension == 2) names[name.tag] = name.name;
  std::vector<FileCell> cells;
  for (const MshFile::ElementBlock& block : file.element_blocks) {
    if (block.dimension != 2) continue;
    const MshFile::Entity& entity = file.entities.at({2, block.entity});
    for (const MshFile::Element& element : block.elements) {
      FileCell cell;
      for (long node : element.nodes) {
        const std::array<double, 3>& xyz = file.nodes.at(node);
        cell.corners.push_back({xyz[0], xyz[1]});
      }
      for (long tag : entity.physicals)
        cell.groups.push_back(names.contains(tag) ? names.at(tag) : std::to_string(tag));
      cells.push_back(std::move(cell));
    }
  }
  return cells;
}

namespace {

// The numbers of a line of comma-separated integers.
std::vector<long> Numbers(const std::string& line) {
  std::vector<long> numbers;
  std::istringstream in(line);
  std::string field;
  while (std::getline(in, field, ','))
    if (field.find_first_not_of(" \r") != std::string::npos) numbers.push_back(std::stol(field));
  return numbers;
}

std::string Keyword(const std::string& line, const std::string& key) {
  const std::size_t at = line.find(key + "=");
  if (at == std::string::npos) return "";
  const std::size_t from = at + key.size() + 1;
  return line.substr(from, line.find_first_of(", \r", from) - from);
}

std::string FirstField(const std::string& line) {
  const std::string field = line.substr(0, line.find(','));
  return field.substr(0, field.find_last_not_of(" \r") + 1);
}

// The keywords of a material's properties, which belong to the *MATERIAL
// before them.
bool IsMaterialCard(const std::string& keyword) {
  for (const char* card : {"*ELASTIC", "*CONDUCTIVITY", "*DENSITY", "*EXPANSION", "*SPECIFIC HEAT"})
    if (keyword == card) return true;
  return false;
}

// The state of the reader: the keyword whose data lines come.
struct InpBlock {
  std::string keyword;  // "*NODE", "*ELEMENT", ...
  std::string type;     // *ELEMENT's and *SURFACE's TYPE
  std::string name;     // the set's or surface's name
  bool generate = false;
};

InpBlock BlockOf(const std::string& line) {
  InpBlock block;
  block.keyword = FirstField(line);
  block.type = Keyword(line, "TYPE");
  block.generate = line.find("GENERATE") != std::string::npos;
  if (block.keyword == "*ELSET" || block.keyword == "*ELEMENT") block.name = Keyword(line, "ELSET");
  if (block.keyword == "*NSET") block.name = Keyword(line, "NSET");
  if (block.keyword == "*SURFACE" || block.keyword == "*MATERIAL")
    block.name = Keyword(line, "NAME");
  return block;
}

// A set's data line: its members, a GENERATE range spelled out.
void AddMembers(const InpBlock& block, const std::string& line, std::vector<long>& set) {
  const std::vector<long> numbers = Numbers(line);
  if (!block.generate) {
    set.insert(set.end(), numbers.begin(), numbers.end());
    return;
  }
  if (numbers.size() != 3 || numbers[2] <= 0 || numbers[1] - numbers[0] > 100000000)
    throw std::runtime_error("range " + line);
  for (long id = numbers[0]; id <= numbers[1]; id += numbers[2]) set.push_back(id);
}

void ReadDataLine(const InpBlock& block, const std::string& line, InpFile& file) {
  if (block.keyword == "*NODE") {
    std::istringstream fields(line);
    long id = 0;
    double x = 0, y = 0;
    char comma = 0;
    if (!(fields >> id >> comma >> x >> comma >> y)) throw std::runtime_error("node " + line);
    if (!file.nodes.emplace(id, std::pair(x, y)).second)
      throw std::runtime_error("node twice " + line);
  } else if (block.keyword == "*ELEMENT") {
    const std::vector<long> numbers = Numbers(line);
    if (numbers.empty()) throw std::runtime_error("element " + line);
    InpFile::Element element{block.type, std::vector<long>(numbers.begin() + 1, numbers.end())};
    if (!file.elements.emplace(numbers[0], element).second)
      throw std::runtime_error("element twice " + line);
  } else if (block.keyword == "*ELSET") {
    AddMembers(block, line, file.element_sets[block.name]);
  } else if (block.keyword == "*NSET") {
    AddMembers(block, line, file.node_sets[block.name]);
  } else if (block.keyword == "*SURFACE" && block.type == "ELEMENT") {
    // "element, Sn"
    const std::size_t comma = line.find(',');
    const std::size_t s = line.find('S', comma == std::string::npos ? 0 : comma);
    if (comma == std::string::npos || s == std::string::npos)
      throw std::runtime_error("element face " + line);
    file.element_surfaces[block.name].push_back(
        {std::stol(line.substr(0, comma)), std::stoi(line.substr(s + 1))});
  } else if (block.keyword == "*SURFACE") {
    file.surfaces[block.name] = {block.type, FirstField(line)};
  }
}

}  // namespace

InpFile ReadInp(const std::string& text) {
  InpFile file;
  std::istringstream in(text);
  std::string line;
  InpBlock block;
  std::string material;  // whose cards the lines are, if any
  while (std::getline(in, line)) {
    if (line.ends_with('\r')) line.pop_back();
    const bool card =
        line.starts_with("**") || !line.starts_with("*") || IsMaterialCard(FirstField(line));
    if (!material.empty() && card) file.material_lines[material].push_back(line);
    if (!card) material.clear();
    if (line.starts_with("**")) continue;
    if (!line.starts_with("*")) {
      ReadDataLine(block, line, file);
      continue;
    }
    block = BlockOf(line);
    if (block.keyword == "*MATERIAL") {
      file.materials.push_back(block.name);
      material = block.name;
      file.material_lines[material];
    }
    if (block.keyword == "*SOLID SECTION")
      file.solid_sections[Keyword(line, "ELSET")] = Keyword(line, "MATERIAL");
  }
  return file;
}

std::vector<FileCell> ReadInpCells(const std::string& text) {
  const InpFile file = ReadInp(text);
  std::map<long, std::size_t> index;
  std::vector<FileCell> cells;
  for (const auto& [id, element] : file.elements) {
    if (!element.type.starts_with("CPS")) continue;
    FileCell cell;
    for (long node : element.nodes) {
      if (!file.nodes.contains(node)) throw std::runtime_error("an element names no node");
      cell.corners.push_back(file.nodes.at(node));
    }
    index[id] = cells.size();
    cells.push_back(std::move(cell));
  }
  for (const auto& [name, members] : file.element_sets) {
    for (long id : members) {
      if (!index.contains(id))
        throw std::runtime_error("set " + name + " names element " + std::to_string(id) +
                                 ", which is no plane element");
      cells[index[id]].groups.push_back(name);
    }
  }
  return cells;
}

}  // namespace test_support
