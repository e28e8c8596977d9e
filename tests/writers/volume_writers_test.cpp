// Every volume mesh file format, in every encoding, given one small mesh of
// hand-made events (VolumeEvents.h) under several placements: each file is
// read back by decoders written for the tests (VolumeDecoders.h) and
// compared with the events: the points' coordinates, each cell and face by
// number with its points in their order and its group, the groups and sets
// the file names, and for Abaqus each surface's faces checked on the cells'
// own nodes. Then the event streams a writer must refuse, and the placements
// it cannot write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/writers/VolumeDecoders.h"
#include "tests/writers/VolumeEvents.h"
#include "writers/ByteSink.h"
#include "writers/InpStream.h"
#include "writers/VolumeFile.h"
#include "writers/VolumeInp.h"

namespace {

using quadmesh::CellShape;
using quadmesh::Compression;
using quadmesh::MeshFormat;
using quadmesh::writers::VolumeFileSettings;
using volume_files::Element;
using volume_files::Events;
using volume_files::VolumeModel;

constexpr std::uint32_t kBigId = 4294967295;  // past a signed 32-bit integer
constexpr std::uint32_t kSmallId = 12;

// Where the mesh lies, and the coordinate each axis should give at u units of
// 1/2^bits voxel, computed without the writers' arithmetic.
struct Layout {
  const char* name;
  std::array<double, 3> spacing;
  std::array<double, 3> origin;
  std::function<double(int axis, std::int64_t u, int bits)> coordinate;
  bool float32;  // every coordinate exact in a float
};

// The decimal "digits e exponent" read as a double: the nearest to it.
double Decimal(std::int64_t digits, int exponent) {
  return std::stod(std::to_string(digits) + "e" + std::to_string(exponent));
}

const std::vector<Layout>& Layouts() {
  static const std::vector<Layout> layouts = {
      {"Plain",
       {1, 1, 1},
       {0, 0, 0},
       [](int, std::int64_t u, int bits) { return std::ldexp(static_cast<double>(u), -bits); },
       true},
      // Binary fractions: the sums are exact doubles and floats.
      {"Placed",
       {0.5, 2, 0.25},
       {-3, 100, 0.5},
       [](int axis, std::int64_t u, int bits) {
         const double spacing[3] = {0.5, 2, 0.25}, origin[3] = {-3, 100, 0.5};
         return origin[axis] + spacing[axis] * std::ldexp(static_cast<double>(u), -bits);
       },
       true},
      // Decimals no float holds: with v = u / 2^bits voxels, x = 0.1 + 0.1 v,
      // y = 0.001 v, z = -2 + 3 v, each the double nearest to the exact decimal
      // (1/2^bits is 5^bits / 10^bits).
      {"Decimal",
       {0.1, 1e-3, 3},
       {0.1, 0, -2},
       [](int axis, std::int64_t u, int bits) {
         std::int64_t five_to_bits = 1;
         for (int b = 0; b < bits; ++b) five_to_bits *= 5;
         if (axis == 0) return Decimal(((std::int64_t{1} << bits) + u) * five_to_bits, -bits - 1);
         if (axis == 1) return Decimal(u * five_to_bits, -bits - 3);
         return -2 + 3 * std::ldexp(static_cast<double>(u), -bits);
       },
       false},
  };
  return layouts;
}

struct Encoding {
  const char* name;
  Compression compression = Compression::kZlib;
  bool appended = false;
  bool binary = false;
};

struct Format {
  const char* name;
  MeshFormat format;
  std::vector<Encoding> encodings;
  std::function<VolumeModel(const std::string&)> decode;
};

const std::vector<Format>& Formats() {
  static const std::vector<Format> formats = {
      {"vtk", MeshFormat::kLegacy, {{"Text"}}, volume_files::DecodeVolumeLegacy},
      {"vtu",
       MeshFormat::kVtu,
       {{"ZlibInline"},
        {"ZlibAppended", Compression::kZlib, true},
        {"Lz4Inline", Compression::kLz4},
        {"Lz4Appended", Compression::kLz4, true},
        {"NoneInline", Compression::kNone},
        {"NoneAppended", Compression::kNone, true}},
       volume_files::DecodeVolumeVtu},
      {"msh",
       MeshFormat::kMsh,
       {{"Text"}, {"Binary", Compression::kZlib, false, true}},
       volume_files::DecodeVolumeMsh},
      {"inp", MeshFormat::kInp, {{"Text"}}, volume_files::DecodeVolumeInp},
      {"exo", MeshFormat::kExodus, {{"Binary"}}, volume_files::DecodeVolumeExodus},
  };
  return formats;
}

struct Case {
  std::string name;
  const Format* format;
  Encoding encoding;
  const Layout* layout;
  std::uint32_t big_id;
  bool empty;    // a header of no cells and no events
  int bits = 1;  // the points' units: 1/2^bits voxel
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const Format& format : Formats())
    for (const Encoding& encoding : format.encodings) {
      const std::string stem = std::string(format.name) + "_" + encoding.name + "_";
      for (const Layout& layout : Layouts())
        for (const std::uint32_t id : {kBigId, kSmallId})
          cases.push_back({stem + layout.name + (id == kBigId ? "_BigIds" : "_SmallIds"), &format,
                           encoding, &layout, id, false});
      cases.push_back({stem + "Empty", &format, encoding, &Layouts().front(), kSmallId, true});
      for (const Layout& layout : Layouts())
        for (const int bits : {0, 3, 8})
          cases.push_back({stem + layout.name + "_Bits" + std::to_string(bits), &format, encoding,
                           &layout, kSmallId, false, bits});
    }
  return cases;
}

// The events with points in units of 1/2^bits voxel. With units finer than
// half voxels, the points in the middle of A's low z side move by one unit
// along x, off the half voxel to the finest unit there is (1/2 + 1/8 voxel for
// bits 3); with whole voxels (bits 0) they go to the voxel's corner.
Events InUnits(Events events, int bits) {
  events.header.point_fraction_bits = bits;
  for (auto& point : events.points)
    for (auto& c : point) c = bits == 0 ? c / 2 : c << (bits - 1);
  if (bits > 1)
    for (const std::size_t middle : {16, 17}) events.points[middle][0] += 1;
  return events;
}

Events EventsOf(const Case& c) {
  Events events = volume_files::ThreeVoxels(c.big_id, c.layout->spacing, c.layout->origin);
  events = InUnits(events, c.bits);
  if (c.empty) {
    events = Events{};
    events.header.side_exponent = 1;
    events.header.materials = {{3, "3", 0}};
    events.header.boundary_tags = {"3/void"};
  }
  return events;
}

std::string Write(const Events& events, const Format& format, const Encoding& encoding) {
  VolumeFileSettings settings;
  settings.format = format.format;
  settings.compression = encoding.compression;
  settings.appended_data = encoding.appended;
  settings.binary = encoding.binary;
  settings.spools = {"mesh", std::filesystem::temp_directory_path().string()};
  quadmesh::writers::StringSink out;
  std::unique_ptr<quadmesh::VolumeSink> writer = OpenVolumeFile(settings, out);
  events.Replay(*writer);
  return out.Text();
}

// The Abaqus labels the fixture's materials get: their names made labels.
std::string InpLabel(const quadmesh::VolumeMaterial& material) {
  return material.name == "steel 7" ? "steel_7" : "M_" + material.name;
}

// What a material's cells are grouped by in the format.
std::string GroupOf(const Format& format, const quadmesh::VolumeMaterial& material) {
  switch (format.format) {
    case MeshFormat::kMsh:
    case MeshFormat::kExodus:
      return material.name;
    case MeshFormat::kInp:
      return InpLabel(material);
    case MeshFormat::kLegacy:
    case MeshFormat::kVtu:
      break;
  }
  return std::to_string(material.id);
}

std::set<std::string> VtkNames(const Case& c, const Events& events) {
  const bool vtu = c.format->format == MeshFormat::kVtu;
  const bool float32 = c.layout->float32;
  const bool big = c.big_id == kBigId && !c.empty;
  std::set<std::string> names;
  if (vtu)
    names = {float32 ? "Points Float32" : "Points Float64",
             "connectivity Int32",
             "offsets Int32",
             "types UInt8",
             big ? "material UInt32" : "material Int32",
             "boundary Int32"};
  else
    names = {float32 ? "points float" : "points double",
             big ? "material unsigned_int" : "material int", "boundary int"};
  for (std::size_t t = 0; t < events.header.boundary_tags.size(); ++t)
    names.insert("field " + events.header.boundary_tags[t] + " = " + std::to_string(t + 1));
  return names;
}

std::set<std::string> MshNames(const Case& c, const Events& events) {
  std::set<std::string> names;
  const auto& materials = events.header.materials;
  for (std::size_t m = 0; m < materials.size(); ++m) {
    if (materials[m].cells == 0) continue;
    // Gmsh's tags are signed 32-bit: past that, the materials' places number them.
    const std::string tag = std::to_string(c.big_id == kBigId ? m + 1 : materials[m].id);
    names.insert("physical 3 " + tag + " " + materials[m].name);
    names.insert("entity 3 " + std::to_string(m + 1) + " in " + tag);
  }
  std::vector<bool> has_faces(events.header.boundary_tags.size());
  for (const Events::Face& face : events.faces) has_faces[std::size_t(face.tag)] = true;
  for (std::size_t t = 0; t < has_faces.size(); ++t) {
    if (!has_faces[t]) continue;
    const std::string tag = std::to_string(t + 1);
    names.insert("physical 2 " + tag + " " + events.header.boundary_tags[t]);
    names.insert("entity 2 " + tag + " in " + tag);
  }
  return names;
}

// A block a material and kind (the fixtures' materials have one kind each),
// numbered by the material's id where every id fits a signed 32-bit integer;
// a side set and a node set a tag that has faces, numbered by its place + 1.
std::set<std::string> ExodusNames(const Events& events) {
  std::set<std::string> names;
  const auto& materials = events.header.materials;
  const bool ids_fit = materials.empty() || materials.back().id <= 2147483647u;
  int block = 0;
  for (const auto& material : materials) {
    if (material.cells == 0) continue;
    ++block;
    names.insert("block " + std::to_string(ids_fit ? material.id : std::uint32_t(block)) + " " +
                 material.name + " HEX8");
  }
  std::set<int> tags;
  for (const Events::Face& face : events.faces) tags.insert(face.tag);
  for (const int t : tags)
    for (const char* set : {"sideset ", "nodeset "})
      names.insert(set + std::to_string(t + 1) + " " +
                   events.header.boundary_tags[static_cast<std::size_t>(t)]);
  return names;
}

std::set<std::string> InpNames(const Events& events) {
  std::set<std::string> names;
  for (const auto& material : events.header.materials) {
    if (material.cells == 0) continue;
    const std::string label = InpLabel(material);
    names.insert({"elset " + label, "material " + label, "section " + label + " " + label});
  }
  return names;
}

// The model the file of these events should read back as, but for Abaqus's
// sets and surfaces (checked by ExpectSurfaces).
VolumeModel Expected(const Case& c, const Events& events) {
  VolumeModel model;
  for (const auto& point : events.points) {
    std::array<double, 3> xyz{};
    for (int a = 0; a < 3; ++a)
      xyz[std::size_t(a)] = c.layout->coordinate(a, point[std::size_t(a)], c.bits);
    model.points.push_back(xyz);
  }
  for (const Events::Cell& cell : events.cells)
    model.cells.push_back(
        {static_cast<int>(cell.shape), std::vector<long>(cell.points.begin(), cell.points.end()),
         GroupOf(*c.format, events.header.materials[std::size_t(cell.material)])});
  if (c.format->format != MeshFormat::kInp && c.format->format != MeshFormat::kExodus)
    for (const Events::Face& face : events.faces)
      model.faces.push_back({face.points.size() == 3 ? 5 : 9,
                             std::vector<long>(face.points.begin(), face.points.end()),
                             events.header.boundary_tags[std::size_t(face.tag)]});
  switch (c.format->format) {
    case MeshFormat::kExodus:
      model.names = ExodusNames(events);
      break;
    case MeshFormat::kMsh:
      model.names = MshNames(c, events);
      break;
    case MeshFormat::kInp:
      model.names = InpNames(events);
      break;
    case MeshFormat::kLegacy:
    case MeshFormat::kVtu:
      model.names = VtkNames(c, events);
      break;
  }
  return model;
}

// Nodes 1..8 of a C3D8 element's faces S1..S6, as Abaqus numbers them.
constexpr int kC3d8Faces[6][4] = {{1, 2, 3, 4}, {5, 8, 7, 6}, {1, 5, 6, 2},
                                  {2, 6, 7, 3}, {3, 7, 8, 4}, {4, 8, 5, 1}};

// A point's coordinate along `axis`, in half voxels.
std::int64_t Along(const Events& events, std::int64_t point, int axis) {
  return events.points[static_cast<std::size_t>(point)][static_cast<std::size_t>(axis)];
}

// The C3D8 face `label` ("S1".."S6") of `owner` lies in the plane of the
// owner's face `cell_face`, as do the points of each of the events' faces there.
void ExpectFaceInPlane(const Events& events, long cell, int cell_face, const std::string& label) {
  const int s = std::stoi(label.substr(1)) - 1;
  ASSERT_TRUE(s >= 0 && s < 6) << label;
  const Events::Cell& owner = events.cells.at(static_cast<std::size_t>(cell));
  const auto node = [&](int n) { return owner.points[static_cast<std::size_t>(n - 1)]; };
  const int axis = cell_face / 2;
  const std::int64_t plane = Along(events, node(kC3d8Faces[s][0]), axis);
  for (const int n : kC3d8Faces[s])
    EXPECT_EQ(Along(events, node(n), axis), plane)
        << label << " of cell " << cell << " is not its face " << cell_face;
  for (const Events::Face& face : events.faces) {
    if (face.cell != cell || face.cell_face != cell_face) continue;
    for (const std::int64_t p : face.points) EXPECT_EQ(Along(events, p, axis), plane) << label;
  }
}

// A tag's node set holds each of its faces' points once, and its surface each
// owner's face once, as the C3D8 face in the plane of the tag's faces there.
void ExpectSurfaces(const Events& events, const VolumeModel& found) {
  std::map<std::string, std::set<long>> nodes;
  std::map<std::string, std::map<long, int>> owners;  // a cell's face, by the cell
  for (const Events::Face& face : events.faces) {
    const std::string label = quadmesh::writers::AbaqusBoundaryLabel(
        events.header.boundary_tags[static_cast<std::size_t>(face.tag)]);
    nodes[label].insert(face.points.begin(), face.points.end());
    owners[label + "_S ELEMENT"][face.cell] = face.cell_face;
  }
  ASSERT_EQ(found.node_sets.size(), nodes.size());
  for (const auto& [label, set] : found.node_sets) {
    EXPECT_EQ(std::set<long>(set.begin(), set.end()), nodes[label]) << label;
    EXPECT_EQ(set.size(), nodes[label].size()) << label << " lists a node twice";
  }
  ASSERT_EQ(found.surfaces.size(), owners.size());
  for (const auto& [name, entries] : found.surfaces) {
    ASSERT_EQ(entries.size(), owners[name].size()) << name;
    for (const auto& [cell, label] : entries) {
      ASSERT_TRUE(owners[name].contains(cell)) << name << ": cell " << cell << " owns none";
      ExpectFaceInPlane(events, cell, owners[name][cell], label);
    }
  }
}

// The nodes of each face of a solver's element, numbered from 1 as the
// format's manual draws them, by face (Abaqus's S1.., Exodus's side 1..), for
// each VTK cell type; and the VTK point of each of the element's nodes.
struct ElementFaces {
  std::vector<std::vector<int>> abaqus;
  std::vector<std::vector<int>> exodus;
  std::vector<int> vtk_of_node;
};

const ElementFaces& FacesOfType(int vtk_type) {
  static const std::map<int, ElementFaces> faces = {
      {10,
       {{{1, 2, 3}, {1, 4, 2}, {2, 4, 3}, {3, 4, 1}},
        {{1, 2, 4}, {2, 3, 4}, {1, 4, 3}, {1, 3, 2}},
        {0, 1, 2, 3}}},
      {12,
       {{{1, 2, 3, 4}, {5, 8, 7, 6}, {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 8, 4}, {4, 8, 5, 1}},
        {{1, 2, 6, 5}, {2, 3, 7, 6}, {3, 4, 8, 7}, {1, 5, 8, 4}, {1, 4, 3, 2}, {5, 6, 7, 8}},
        {0, 1, 2, 3, 4, 5, 6, 7}}},
      {13,
       {{{1, 2, 3}, {4, 6, 5}, {1, 4, 5, 2}, {2, 5, 6, 3}, {3, 6, 4, 1}},
        {{1, 2, 5, 4}, {2, 3, 6, 5}, {1, 4, 6, 3}, {1, 3, 2}, {4, 5, 6}},
        {0, 2, 1, 3, 5, 4}}},
      {14,
       {{{1, 2, 3, 4}, {1, 5, 2}, {2, 5, 3}, {3, 5, 4}, {4, 5, 1}},
        {{1, 2, 5}, {2, 3, 5}, {3, 4, 5}, {1, 5, 4}, {1, 4, 3, 2}},
        {0, 1, 2, 3, 4}}},
  };
  return faces.at(vtk_type);
}

// Each named face set (an Abaqus surface, "<label>_S ELEMENT"; an Exodus side
// set, "<tag> SIDESET") holds each owner's face of its tag once, each the
// face whose nodes, by the format's own face table, are the points of the
// events' faces there; each node set (named by `node_set_name` of the tag)
// holds the points of the tag's faces, each once.
void ExpectNamedFaces(const Events& events, const VolumeModel& found, bool abaqus,
                      const std::function<std::string(const std::string&)>& node_set_name) {
  using Owned = std::pair<long, std::set<long>>;  // an owner and its face's points
  std::map<std::string, std::set<Owned>> expected;
  std::map<std::string, std::set<long>> nodes;
  for (const Events::Face& face : events.faces) {
    const std::string& tag = events.header.boundary_tags[static_cast<std::size_t>(face.tag)];
    const std::string name =
        abaqus ? quadmesh::writers::AbaqusBoundaryLabel(tag) + "_S ELEMENT" : tag + " SIDESET";
    const auto& owner = events.cells[static_cast<std::size_t>(face.cell)];
    std::set<long> points;
    for (const int corner : volume_files::VtkFacesOf(owner.shape)[std::size_t(face.cell_face)])
      if (corner >= 0) points.insert(owner.points[static_cast<std::size_t>(corner)]);
    expected[name].insert({face.cell, points});
    nodes[node_set_name(tag)].insert(face.points.begin(), face.points.end());
  }
  ASSERT_EQ(found.surfaces.size(), expected.size());
  for (const auto& [name, entries] : found.surfaces) {
    std::set<Owned> named;
    for (const auto& [cell, label] : entries) {
      ASSERT_LT(static_cast<std::size_t>(cell), found.cells.size()) << name;
      const Element& element = found.cells[static_cast<std::size_t>(cell)];
      const ElementFaces& table = FacesOfType(element.type);
      const auto& faces = abaqus ? table.abaqus : table.exodus;
      const int n = std::stoi(abaqus ? label.substr(1) : label);
      ASSERT_TRUE(n >= 1 && n <= static_cast<int>(faces.size())) << name << " " << label;
      std::set<long> points;
      for (const int node : faces[static_cast<std::size_t>(n - 1)])
        points.insert(
            element.points[static_cast<std::size_t>(table.vtk_of_node[std::size_t(node - 1)])]);
      named.insert({cell, points});
    }
    EXPECT_EQ(named.size(), entries.size()) << name << " names a face twice";
    EXPECT_EQ(named, expected[name]) << name;
  }
  ASSERT_EQ(found.node_sets.size(), nodes.size());
  for (const auto& [name, set] : found.node_sets) {
    EXPECT_EQ(std::set<long>(set.begin(), set.end()), nodes[name]) << name;
    EXPECT_EQ(set.size(), nodes[name].size()) << name << " lists a node twice";
  }
}

class VolumeWriters : public testing::TestWithParam<Case> {};

TEST_P(VolumeWriters, ReadsBackAsTheEvents) {
  const Case& c = GetParam();
  const Events events = EventsOf(c);
  const std::string file = Write(events, *c.format, c.encoding);
  const VolumeModel found = c.format->decode(file);
  const VolumeModel expected = Expected(c, events);
  EXPECT_TRUE(found.problems.empty()) << found.problems.front();
  EXPECT_EQ(found.points, expected.points);
  EXPECT_EQ(found.cells, expected.cells);
  EXPECT_EQ(found.faces, expected.faces);
  EXPECT_EQ(found.names, expected.names);
  if (c.format->format == MeshFormat::kInp) ExpectSurfaces(events, found);
  if (c.format->format == MeshFormat::kExodus)
    ExpectNamedFaces(events, found, false, [](const std::string& tag) { return tag; });
}

INSTANTIATE_TEST_SUITE_P(Files, VolumeWriters, testing::ValuesIn(AllCases()),
                         [](const auto& info) { return info.param.name; });

// Event streams that contradict their header or each other: each writer
// refuses them, never writing a broken file.
struct Fault {
  const char* name;
  std::function<void(Events&)> spoil;
};

const std::vector<Fault>& Faults() {
  static const std::vector<Fault> faults = {
      {"MaterialsOutOfOrder",
       [](Events& e) { std::swap(e.header.materials[0], e.header.materials[1]); }},
      {"CellsNotTheMaterials'", [](Events& e) { e.header.cells = 4; }},
      {"FewerCellsThanCounted",
       [](Events& e) {
         e.header.cells = 4;
         e.header.materials[2].cells = 1;
       }},
      {"MoreCellsOfAMaterial", [](Events& e) { e.cells[1].material = 0; }},
      {"NoSuchMaterial", [](Events& e) { e.cells[1].material = 4; }},
      {"PointNotGivenYet", [](Events& e) { e.cells[0].points[7] = 8; }},
      {"NegativePoint", [](Events& e) { e.faces[0].points[0] = -1; }},
      {"PointOutsideTheCube", [](Events& e) { e.points[12][0] = 5; }},
      {"FaceOfACellToCome", [](Events& e) { e.faces[0].cell = 2; }},
      {"FaceNumberedSix", [](Events& e) { e.faces[1].cell_face = 6; }},
      {"NoSuchTag", [](Events& e) { e.faces[1].tag = 4; }},
      {"TooLargeACube", [](Events& e) { e.header.side_exponent = 41; }},
      {"UnitsFinerThanA256thOfAVoxel", [](Events& e) { e = InUnits(e, 9); }},
      {"NegativeFractionBits", [](Events& e) { e.header.point_fraction_bits = -1; }},
      {"PointOutsideTheCubeInFinerUnits",
       [](Events& e) {
         e = InUnits(e, 4);
         e.points[12][0] = 33;
       }},
  };
  return faults;
}

TEST(VolumeWritersRefuse, EventsThatContradictEachOther) {
  for (const Format& format : Formats())
    for (const Fault& fault : Faults()) {
      Events events = volume_files::ThreeVoxels(kSmallId, {1, 1, 1}, {0, 0, 0});
      fault.spoil(events);
      EXPECT_THROW(Write(events, format, format.encodings.front()), std::logic_error)
          << format.name << " " << fault.name;
    }
}

TEST(VolumeWritersRefuse, EventsAfterEndOrBeforeBegin) {
  for (const Format& format : Formats()) {
    VolumeFileSettings settings;
    settings.format = format.format;
    settings.spools = {"mesh", std::filesystem::temp_directory_path().string()};
    quadmesh::writers::StringSink out;
    auto writer = OpenVolumeFile(settings, out);
    EXPECT_THROW(writer->AddPoint({0, 0, 0}), std::logic_error) << format.name;
    const Events events = volume_files::ThreeVoxels(kSmallId, {1, 1, 1}, {0, 0, 0});
    events.Replay(*writer);
    EXPECT_THROW(writer->AddPoint({0, 0, 0}), std::logic_error) << format.name;
    EXPECT_THROW(writer->Begin(events.header), std::logic_error) << format.name;
  }
}

// Every 3-D kind with a boundary face on each of its faces: each format
// keeps every cell's kind and points (in VTK's order once read back by the
// kind's own node order), and names every face by its owner's face as the
// format numbers that kind's faces.
TEST(VolumeWriters, EveryShapeAndEveryFace) {
  const Events events = volume_files::EveryShape();
  for (const Format& format : Formats()) {
    const bool vtk = format.format == MeshFormat::kLegacy || format.format == MeshFormat::kVtu;
    if (vtk) continue;  // the VTK files' own test is theirs
    for (const Encoding& encoding : format.encodings) {
      const VolumeModel found = format.decode(Write(events, format, encoding));
      const std::string where = std::string(format.name) + " " + encoding.name;
      EXPECT_TRUE(found.problems.empty()) << where << ": " << found.problems.front();
      ASSERT_EQ(found.cells.size(), events.cells.size()) << where;
      for (std::size_t c = 0; c < events.cells.size(); ++c) {
        const Events::Cell& cell = events.cells[c];
        EXPECT_EQ(found.cells[c].type, static_cast<int>(cell.shape)) << where << " cell " << c;
        EXPECT_EQ(found.cells[c].points, std::vector<long>(cell.points.begin(), cell.points.end()))
            << where << " cell " << c;
      }
      if (format.format == MeshFormat::kMsh) {
        ASSERT_EQ(found.faces.size(), events.faces.size()) << where;
        for (std::size_t f = 0; f < events.faces.size(); ++f)
          EXPECT_EQ(found.faces[f].points,
                    std::vector<long>(events.faces[f].points.begin(), events.faces[f].points.end()))
              << where << " face " << f;
      } else if (format.format == MeshFormat::kInp) {
        ExpectNamedFaces(events, found, true, quadmesh::writers::AbaqusBoundaryLabel);
      } else {
        ExpectNamedFaces(events, found, false, [](const std::string& tag) { return tag; });
      }
    }
  }
}

// A material of several kinds is one group in each format: one physical
// group, one element set; in Exodus two blocks of one name, numbered by
// their places since a material's id would number both.
TEST(VolumeWriters, AMaterialOfTwoKindsIsOneGroup) {
  const Events events = volume_files::EveryShape();
  const Format& exodus = Formats().back();
  const VolumeModel found = exodus.decode(Write(events, exodus, exodus.encodings.front()));
  std::set<std::string> names = {"block 1 1 TETRA", "block 2 two HEX8", "block 3 two WEDGE",
                                 "block 4 3 PYRAMID"};
  for (int f = 0; f < 6; ++f)
    for (const char* set : {"sideset ", "nodeset "})
      names.insert(set + std::to_string(f + 1) + " f" + std::to_string(f));
  EXPECT_EQ(found.names, names);
  const Format& inp = Formats()[3];
  const VolumeModel deck = inp.decode(Write(events, inp, inp.encodings.front()));
  EXPECT_EQ(deck.names,
            (std::set<std::string>{"elset M_1", "elset two", "elset M_3", "material M_1",
                                   "material two", "material M_3", "section M_1 M_1",
                                   "section two two", "section M_3 M_3"}));
}

// A face numbered past its owner's faces (a tetrahedron has four) is refused.
TEST(VolumeWritersRefuse, AFaceNumberPastItsOwnersFaces) {
  Events events = volume_files::EveryShape();
  events.faces[3].cell_face = 4;  // the tetrahedron's fourth face, numbered as a fifth
  for (const Format& format : Formats()) {
    if (format.format == MeshFormat::kLegacy || format.format == MeshFormat::kVtu) continue;
    EXPECT_THROW(Write(events, format, format.encodings.front()), std::logic_error) << format.name;
  }
}

// Coordinates that would run together in the file's numbers: 17 digits in
// the VTK files and Gmsh's, 13 in an Abaqus field.
TEST(VolumeWritersRefuse, PlacementsTheirNumbersCannotHold) {
  struct Row {
    double z_spacing;
    bool refused_by_vtk;
    bool refused_by_inp;
  };
  for (const Row& row : {Row{1e-14, false, true}, Row{1e-20, true, true}, Row{1e-6, false, false}})
    for (const Format& format : Formats()) {
      const Events events = volume_files::ThreeVoxels(kSmallId, {1, 1, row.z_spacing}, {0, 0, 1});
      const bool refused =
          format.format == MeshFormat::kInp ? row.refused_by_inp : row.refused_by_vtk;
      if (!refused) {
        EXPECT_NO_THROW(Write(events, format, format.encodings.front())) << format.name;
        continue;
      }
      try {
        Write(events, format, format.encodings.front());
        ADD_FAILURE() << format.name << " wrote z spacing " << row.z_spacing;
      } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("z coordinate"), std::string::npos)
            << error.what();
        EXPECT_NE(std::string(error.what()).find("voxel"), std::string::npos) << error.what();
      }
    }
}

}  // namespace

namespace {

// Abaqus ignores case: labels that would be one get their ids, cut so that
// they stay within its 80 characters.
TEST(VolumeInpLabels, AreUniqueToAbaqus) {
  struct Row {
    std::vector<quadmesh::VolumeMaterial> materials;
    std::vector<std::string> labels;
  };
  const std::string long_name(90, 'm');
  const std::vector<Row> rows = {
      {{{7, "7", 1}, {9, "#FF0000", 1}, {12, "steel 7", 1}}, {"M_7", "RGB_FF0000", "steel_7"}},
      {{{1, "a", 1}, {2, "A", 1}, {3, "b", 1}}, {"a_1", "A_2", "b"}},
      {{{1, "x/y", 1}, {2, "x y", 1}}, {"x_y_1", "x_y_2"}},
      {{{4000000000u, long_name, 1}, {4000000001u, long_name + "n", 1}},
       {std::string(69, 'm') + "_4000000000", std::string(69, 'm') + "_4000000001"}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(quadmesh::writers::MaterialLabels(row.materials), row.labels) << row.labels[0];
}

}  // namespace

namespace {

// A small cube's coordinates come from tables made at Begin, a large one's
// are computed point by point: both give the same file content, in half
// voxels and in finer units.
TEST(VolumeWriters, LargeCubesPlaceTheirPointsAlike) {
  const Layout& decimal = Layouts().back();
  for (const Format& format : Formats())
    for (const int bits : {1, 5}) {
      const Events small =
          InUnits(volume_files::ThreeVoxels(kSmallId, decimal.spacing, decimal.origin), bits);
      Events large = small;
      large.header.side_exponent = 15;
      const VolumeModel expected = format.decode(Write(small, format, format.encodings.front()));
      const VolumeModel found = format.decode(Write(large, format, format.encodings.front()));
      EXPECT_EQ(found.points, expected.points) << format.name;
      EXPECT_EQ(found.cells, expected.cells) << format.name;
    }
}

}  // namespace

namespace {

// With the box's sides told apart and a table's properties, each format
// gathers the faces of the tag on the right side by side and writes the
// properties as the 2-D files do: the texts hold the sets, groups, arrays and
// cards, and what only the table gives is absent without it.
TEST(VolumeWriters, SideSetsAndProperties) {
  struct Row {
    const char* format;
    std::vector<std::string> with;  // in the file with sides and properties, absent without
  };
  const std::vector<Row> rows = {
      {"vtk",
       {"SCALARS side int 1\r\n", "right 1 1 int\r\n2\r\n", "back 1 1 int\r\n6\r\n",
        "k 2 1 double\r\n1 2\r\n", "E 2 1 double\r\n7 5\r\n"}},
      {"vtu",
       {"Name=\"side\"", "Name=\"right\" NumberOfTuples=\"1\" format=\"ascii\">2<",
        "Name=\"k\" NumberOfComponents=\"2\" NumberOfTuples=\"1\" format=\"ascii\">1 2<"}},
      {"msh",
       {"2 2 \"right\"\n", "2 7 \"1/7\"\n", "2 9 \"" + std::to_string(kSmallId) + "/right\"\n",
        "$ElementData\n1\n\"k\"\n1\n0\n3\n0\n1\n7\n1 2\n", "\n3 nan\n", "\"nu\"\n"}},
      {"inp",
       {"*NSET, NSET=RIGHT\n", "*SURFACE, TYPE=ELEMENT, NAME=RIGHT\n3, S4\n",
        "*MATERIAL, NAME=M_1\n*CONDUCTIVITY\n2\n*SOLID SECTION",
        "*MATERIAL, NAME=steel_7\n*ELASTIC\n5, 0.25\n*SOLID SECTION"}},
  };
  for (const Row& row : rows) {
    const Format& format = *std::find_if(Formats().begin(), Formats().end(), [&](const Format& f) {
      return std::string(f.name) == row.format;
    });
    Events events = volume_files::ThreeVoxels(kSmallId, {1, 1, 1}, {0, 0, 0});
    const std::string plain = Write(events, format, format.encodings.front());
    events.header.boundary_sides = {quadmesh::BoxSide::kNone, quadmesh::BoxSide::kNone,
                                    quadmesh::BoxSide::kRight, quadmesh::BoxSide::kNone};
    events.header.materials[0].properties.Set(quadmesh::Property::kConductivity, 2);
    events.header.materials[1].properties.Set(quadmesh::Property::kModulus, 5);
    events.header.materials[1].properties.Set(quadmesh::Property::kPoisson, 0.25);
    const std::string text = Write(events, format, format.encodings.front());
    for (const std::string& expected : row.with) {
      EXPECT_NE(text.find(expected), std::string::npos) << row.format << ": " << expected;
      EXPECT_EQ(plain.find(expected), std::string::npos) << row.format << ": " << expected;
    }
    if (format.format == MeshFormat::kInp) {
      // B's right face's nodes, each once, in the order the face lists them.
      const std::size_t set = text.find("*NSET, NSET=RIGHT\n") + 18;
      std::vector<std::string> nodes;
      std::stringstream line(text.substr(set, text.find('\n', set) - set));
      for (std::string node; std::getline(line, node, ',');) nodes.push_back(node);
      std::sort(nodes.begin(), nodes.end());
      EXPECT_EQ(nodes, (std::vector<std::string>{" 14", " 15", " 16", "13"}));
    }
    // The VTK files' faces stay as they were, each once, under their tags.
    if (format.format == MeshFormat::kLegacy || format.format == MeshFormat::kVtu) {
      EXPECT_EQ(format.decode(text).faces, format.decode(plain).faces) << row.format;
    }
  }
}

}  // namespace

namespace {

// Exodus II names have room for 32 characters; a longer name widens every
// name's room, up to 255 characters, past which a name is cut.
TEST(VolumeExodusNames, WidenUpTo255Characters) {
  struct Row {
    std::size_t length;
    std::size_t kept;
  };
  const Format& exodus = Formats().back();
  for (const Row& row : {Row{32, 32}, Row{40, 40}, Row{255, 255}, Row{300, 255}}) {
    Events events = volume_files::ThreeVoxels(kSmallId, {1, 1, 1}, {0, 0, 0});
    const std::string name(row.length, 'n');
    events.header.materials[1].name = name;
    const VolumeModel found = exodus.decode(Write(events, exodus, exodus.encodings.front()));
    EXPECT_TRUE(found.problems.empty()) << row.length;
    EXPECT_TRUE(found.names.contains("block 7 " + name.substr(0, row.kept) + " HEX8"))
        << row.length;
    EXPECT_TRUE(found.names.contains("sideset 2 1/void")) << row.length;
  }
}

}  // namespace
