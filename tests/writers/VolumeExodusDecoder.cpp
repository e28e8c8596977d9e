// An Exodus II file of a volume mesh, read as the netCDF classic and 64-bit
// offset formats lay it out (big-endian header of dimensions, attributes and
// variables, each fixed variable's data at its offset) and as Exodus names
// its variables.
#include <bit>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/writers/VolumeDecoders.h"

namespace volume_files {

namespace {

// One variable's header entry: its type code, its dimensions by name, its text attributes, and the
// offset and vsize the header declares.
struct Variable {
  int type = 0;  // 2 char, 4 int, 5 float, 6 double
  std::vector<std::string> dimensions;
  std::map<std::string, std::string> text_attributes;
  std::uint64_t begin = 0;
  // Checked against the size worked out from its dimensions, rounded up to 4.
  std::uint64_t size = 0;  // vsize
};

struct Netcdf {
  // A length of 0 marks the record dimension, which ReadNetcdf leaves out of sizes and offset
  // checks.
  std::map<std::string, std::int64_t> dimensions;  // 0: the unlimited one
  std::map<std::string, std::string> text_attributes;
  std::map<std::string, double> number_attributes;
  std::map<std::string, Variable> variables;
  std::vector<std::string> order;  // the variables as declared
};

// Big-endian cursor over a byte string; it holds a reference, so the string must outlive it. Each
// read checks the end and throws, while Seek moves without a check and leaves that to the next
// read.
class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  std::uint64_t Unsigned(int size) {
    if (at_ + static_cast<std::size_t>(size) > bytes_.size())
      throw std::runtime_error("the netCDF header ends early");
    std::uint64_t value = 0;
    // Most significant byte first: bytes 00 00 01 02 give 258.
    for (int i = 0; i < size; ++i) value = value << 8 | static_cast<unsigned char>(bytes_[at_++]);
    return value;
  }
  // A 32-bit field read as signed, so FF FF FF FF gives -1.
  std::int64_t Int() { return static_cast<std::int32_t>(Unsigned(4)); }
  std::string Bytes(std::size_t count, bool padded) {
    if (at_ + count > bytes_.size()) throw std::runtime_error("the netCDF header ends early");
    std::string text = bytes_.substr(at_, count);
    // Padded fields take a multiple of 4 bytes: a 5-byte name moves the cursor 8 bytes but returns
    // only 5.
    at_ += padded ? (count + 3) / 4 * 4 : count;
    return text;
  }
  std::string Name() { return Bytes(static_cast<std::size_t>(Int()), true); }
  std::size_t At() const { return at_; }
  void Seek(std::size_t at) { at_ = at; }

 private:
  const std::string& bytes_;
  std::size_t at_ = 0;
};

// One byte for char (2), eight for double (6), and four for every other code.
std::size_t TypeSize(int type) { return type == 2 ? 1 : type == 6 ? 8 : 4; }

// An attribute list: texts kept as such, a single number as a double.
void ReadAttributes(Reader& in, std::map<std::string, std::string>& texts,
                    std::map<std::string, double>* numbers) {
  const std::int64_t tag = in.Int();
  const std::int64_t count = in.Int();
  // An absent list is written as two zero words.
  if (tag == 0 && count == 0) return;
  // 0x0C is netCDF's attribute-list tag; anything else throws.
  if (tag != 0x0C) throw std::runtime_error("not an attribute list");
  for (std::int64_t i = 0; i < count; ++i) {
    const std::string name = in.Name();
    const int type = static_cast<int>(in.Int());
    const auto values = static_cast<std::size_t>(in.Int());
    const std::string raw = in.Bytes(values * TypeSize(type), true);
    if (type == 2) {
      texts[name] = raw;
    } else if (numbers != nullptr && values == 1) {
      Reader value(raw);
      const std::uint64_t bits = value.Unsigned(static_cast<int>(TypeSize(type)));
      (*numbers)[name] = type == 4   ? static_cast<double>(static_cast<std::int32_t>(bits))
                         : type == 5 ? std::bit_cast<float>(static_cast<std::uint32_t>(bits))
                                     : std::bit_cast<double>(bits);
    }
  }
}

Netcdf ReadNetcdf(const std::string& bytes, VolumeModel& model) {
  Reader in(bytes);
  const std::string magic = in.Bytes(4, false);
  if (magic != std::string("CDF\x01", 4) && magic != std::string("CDF\x02", 4))
    throw std::runtime_error("not a netCDF classic or 64-bit offset file");
  // CDF version 2 (64-bit offset) writes each variable's begin in 8 bytes, version 1 in 4.
  const int offset_size = magic[3] == 2 ? 8 : 4;
  Netcdf file;
  // The record count is read past and not used.
  in.Unsigned(4);  // records
  std::vector<std::string> dimension_names;
  const std::int64_t dimension_tag = in.Int();
  const std::int64_t dimensions = in.Int();
  if (dimension_tag != 0x0A && !(dimension_tag == 0 && dimensions == 0))
    throw std::runtime_error("not a dimension list");
  for (std::int64_t i = 0; i < dimensions; ++i) {
    dimension_names.push_back(in.Name());
    // Dimension ids are places in this declaration order, which the variables below use to find
    // names.
    file.dimensions[dimension_names.back()] = in.Int();
  }
  ReadAttributes(in, file.text_attributes, &file.number_attributes);
  const std::int64_t variable_tag = in.Int();
  const std::int64_t variables = in.Int();
  if (variable_tag != 0x0B && !(variable_tag == 0 && variables == 0))
    throw std::runtime_error("not a variable list");
  std::uint64_t next = 0;
  for (std::int64_t i = 0; i < variables; ++i) {
    const std::string name = in.Name();
    Variable v;
    const std::int64_t rank = in.Int();
    for (std::int64_t d = 0; d < rank; ++d)
      v.dimensions.push_back(dimension_names.at(static_cast<std::size_t>(in.Int())));
    ReadAttributes(in, v.text_attributes, nullptr);
    v.type = static_cast<int>(in.Int());
    v.size = in.Unsigned(4);
    v.begin = in.Unsigned(offset_size);
    // Expected data size: type size times each fixed dimension. A double over num_nodes 18 gives
    // 144, and a char array of 3 by 33 gives 99, which rounds to a vsize of 100.
    std::uint64_t size = TypeSize(v.type);
    bool record = false;
    for (const std::string& d : v.dimensions) {
      if (file.dimensions[d] == 0)
        record = true;
      else
        size *= static_cast<std::uint64_t>(file.dimensions[d]);
    }
    if (v.size != (size + 3) / 4 * 4) model.problems.push_back(name + ": vsize not its data's");
    if (!record) {
      // The first fixed variable may not start inside the header, and each later one may not start
      // before the previous one's begin + vsize; both are recorded as problems, not thrown.
      if (next == 0) next = in.At() > v.begin ? in.At() : v.begin;
      if (v.begin < next) model.problems.push_back(name + " overlaps what comes before it");
      // Checked with the unpadded size, so trailing padding need not be in the file.
      if (v.begin + size > bytes.size()) model.problems.push_back(name + " past the file's end");
      next = v.begin + v.size;
    }
    file.variables[name] = v;
    file.order.push_back(name);
  }
  return file;
}

// The variable's values: numbers as doubles, or each row of a char array as text.
std::vector<double> Numbers(const Netcdf& file, const std::string& bytes, const std::string& name) {
  // The count is the product of all dimensions, so a variable over the record dimension (length 0)
  // gives no values.
  const Variable& v = file.variables.at(name);
  std::uint64_t count = 1;
  for (const std::string& d : v.dimensions)
    count *= static_cast<std::uint64_t>(file.dimensions.at(d));
  Reader in(bytes);
  in.Seek(static_cast<std::size_t>(v.begin));
  std::vector<double> values;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t bits = in.Unsigned(static_cast<int>(TypeSize(v.type)));
    // Type 6 is read as a double and every other type as a signed 32-bit integer; Unsigned throws
    // if the data runs past the file's end.
    values.push_back(v.type == 6 ? std::bit_cast<double>(bits)
                                 : static_cast<double>(static_cast<std::int32_t>(bits)));
  }
  return values;
}

std::vector<std::string> Texts(const Netcdf& file, const std::string& bytes,
                               const std::string& name) {
  const Variable& v = file.variables.at(name);
  // Rows and row width come from the first two dimensions; each row is cut at its first NUL, and a
  // row with no NUL keeps all its width.
  const auto rows = static_cast<std::size_t>(file.dimensions.at(v.dimensions.at(0)));
  const auto room = static_cast<std::size_t>(file.dimensions.at(v.dimensions.at(1)));
  std::vector<std::string> texts;
  for (std::size_t r = 0; r < rows; ++r) {
    std::string text = bytes.substr(static_cast<std::size_t>(v.begin) + r * room, room);
    texts.push_back(text.substr(0, text.find('\0')));
  }
  return texts;
}

// An Exodus element type's VTK type and the VTK point of each of its nodes.
struct Kind {
  // VTK's cell type number: 10 tetrahedron, 12 hexahedron, 13 wedge, 14 pyramid.
  int vtk_type;
  // vtk_of_node[n] is the VTK place of Exodus node n; in a WEDGE, node 1 goes to VTK point 2.
  std::vector<int> vtk_of_node;
};

// Only these four types are known; any other elem_type throws through at.
const std::map<std::string, Kind>& Kinds() {
  static const std::map<std::string, Kind> kinds = {
      {"TETRA", {10, {0, 1, 2, 3}}},
      {"HEX8", {12, {0, 1, 2, 3, 4, 5, 6, 7}}},
      // Exodus's wedge turns its first triangle the other way round from VTK's.
      {"WEDGE", {13, {0, 2, 1, 3, 5, 4}}},
      {"PYRAMID", {14, {0, 1, 2, 3, 4}}},
  };
  return kinds;
}

}  // namespace

VolumeModel DecodeVolumeExodus(const std::string& bytes) {
  VolumeModel model;
  const Netcdf file = ReadNetcdf(bytes, model);
  // Missing global attributes are recorded as problems, not thrown.
  for (const char* attribute : {"version", "api_version", "floating_point_word_size", "file_size"})
    if (!file.number_attributes.contains(attribute))
      model.problems.push_back(std::string("no ") + attribute);
  // A file_size of 1 is Exodus's large model, which stores the coordinates as three separate
  // variables.
  if (file.number_attributes.contains("file_size") && file.number_attributes.at("file_size") != 1)
    model.problems.push_back("not the large model's coordx, coordy, coordz");
  if (file.dimensions.contains("num_nodes")) {
    const std::vector<double> x = Numbers(file, bytes, "coordx");
    const std::vector<double> y = Numbers(file, bytes, "coordy");
    const std::vector<double> z = Numbers(file, bytes, "coordz");
    for (std::size_t i = 0; i < x.size(); ++i) model.points.push_back({x[i], y[i], z[i]});
  }
  // An absent dimension counts as 0, so files with no elements, blocks or sets skip those parts.
  const auto count = [&](const std::string& dimension) {
    return file.dimensions.contains(dimension) ? file.dimensions.at(dimension) : 0;
  };
  std::vector<double> numbers;
  // elem_num_map gives each element's 1-based cell number, in the order the blocks list their
  // elements.
  if (count("num_elem") > 0) numbers = Numbers(file, bytes, "elem_num_map");
  const std::int64_t blocks = count("num_el_blk");
  std::vector<std::string> block_names;
  std::vector<double> block_ids;
  if (blocks > 0) {
    block_names = Texts(file, bytes, "eb_names");
    block_ids = Numbers(file, bytes, "eb_prop1");
  }
  // Each element's cell number and its kind, by its place in the blocks' order.
  std::vector<std::pair<long, const Kind*>> elements;
  for (std::int64_t b = 0; b < blocks; ++b) {
    // Exodus numbers per-block variables from 1: connect1, num_nod_per_el1.
    const std::string i = std::to_string(b + 1);
    const Variable& connect = file.variables.at("connect" + i);
    const std::string type = connect.text_attributes.at("elem_type");
    const Kind& kind = Kinds().at(type);
    const std::vector<double> nodes = Numbers(file, bytes, "connect" + i);
    const auto per = static_cast<std::size_t>(count("num_nod_per_el" + i));
    // The block's node count must match its type's, so the loop below can step by it.
    if (per != kind.vtk_of_node.size()) throw std::runtime_error(type + " of another node count");
    model.names.insert("block " + std::to_string(long(block_ids[std::size_t(b)])) + " " +
                       block_names[std::size_t(b)] + " " + type);
    // Steps one element at a time: a HEX8 block with 16 node values gives two elements.
    for (std::size_t e = 0; e * per < nodes.size(); ++e) {
      // The running place across all blocks picks the element's number from the map, made 0-based;
      // numbers.at throws if the map is shorter than the blocks.
      const long number = static_cast<long>(numbers.at(elements.size())) - 1;
      Element element{kind.vtk_type, std::vector<long>(per), block_names[std::size_t(b)]};
      for (std::size_t n = 0; n < per; ++n)
        element.points[static_cast<std::size_t>(kind.vtk_of_node[n])] =
            static_cast<long>(nodes[e * per + n]) - 1;
      elements.emplace_back(number, &kind);
      if (number < 0) throw std::runtime_error("an element numbered below 1");
      // Cells grow to fit the number, and gaps stay as default Elements of type 0.
      if (model.cells.size() <= static_cast<std::size_t>(number))
        model.cells.resize(static_cast<std::size_t>(number) + 1);
      // Type 0 marks a slot not yet filled, so a number given twice is recorded and the later
      // element replaces the earlier.
      if (model.cells[static_cast<std::size_t>(number)].type != 0)
        model.problems.push_back("cell " + std::to_string(number) + " twice");
      model.cells[static_cast<std::size_t>(number)] = std::move(element);
    }
  }
  // The blocks' total must equal num_elem, or a problem is recorded.
  if (static_cast<std::int64_t>(elements.size()) != count("num_elem"))
    model.problems.push_back("blocks' elements not num_elem");
  const std::int64_t side_sets = count("num_side_sets");
  if (side_sets > 0) {
    const std::vector<std::string> names = Texts(file, bytes, "ss_names");
    const std::vector<double> ids = Numbers(file, bytes, "ss_prop1");
    for (std::int64_t s = 0; s < side_sets; ++s) {
      const std::string i = std::to_string(s + 1);
      const std::string& name = names[std::size_t(s)];
      model.names.insert("sideset " + std::to_string(long(ids[std::size_t(s)])) + " " + name);
      const std::vector<double> element = Numbers(file, bytes, "elem_ss" + i);
      const std::vector<double> side = Numbers(file, bytes, "side_ss" + i);
      auto& surface = model.surfaces[name + " SIDESET"];
      for (std::size_t f = 0; f < element.size(); ++f) {
        // elem_ss gives a 1-based place in block order, not a map number, so it is turned into the
        // cell number through elements. With elem_num_map 3, 1, 2, a side on element 1 goes to
        // cell 2; a 0 wraps to the largest size_t and throws.
        const auto place = static_cast<std::size_t>(element[f]) - 1;
        if (place >= elements.size()) throw std::runtime_error("a side of no element");
        // The side number is kept as text, for comparison with the other formats' face labels.
        surface.push_back({elements[place].first, std::to_string(long(side[f]))});
      }
    }
  }
  const std::int64_t node_sets = count("num_node_sets");
  if (node_sets > 0) {
    const std::vector<std::string> names = Texts(file, bytes, "ns_names");
    const std::vector<double> ids = Numbers(file, bytes, "ns_prop1");
    for (std::int64_t s = 0; s < node_sets; ++s) {
      const std::string& name = names[std::size_t(s)];
      model.names.insert("nodeset " + std::to_string(long(ids[std::size_t(s)])) + " " + name);
      for (const double node : Numbers(file, bytes, "node_ns" + std::to_string(s + 1)))
        model.node_sets[name].push_back(static_cast<long>(node) - 1);
    }
  }
  return model;
}

}  // namespace volume_files
