// Writes volume mesh files from hand-made events, for the real readers'
// check (volume_writers_check.py): every event the writers take, whether
// or not the mesher makes it. Usage: write_volume_files FOLDER
//
// Two meshes, each in every format and encoding, with a summary of its
// events the check compares the readers' findings with:
// - "three": the writers' tests' three voxels (tests/writers/VolumeEvents.h),
//   materials 1, 7 and 4294967295, placed by spacing (0.5, 2, 0.25);
// - "ball": a 6 x 6 x 6 label volume, material 200 where a voxel's centre lies
//   within a ball, 3 elsewhere, every voxel a hexahedron, with boundary faces
//   between the materials ("3/200") and on the box's sides ("3/left" ...),
//   placed by spacing (0.5, 0.25, 1) and origin (1, 2, 3);
// - "tets": a cube of 2 x 2 x 2 voxels as six tetrahedra around its diagonal,
//   material 5, its outer faces tagged by the box's side ("5/left" ...);
// - "mixed": a hexahedron (material 1), beside it a voxel cut into pyramids
//   from its centre, the two on its low and high z faces each cut into two
//   tetrahedra (material 2), beside that a voxel cut into two wedges
//   (material 3), the cells meeting face to face; every outer face tagged
//   "N/void" by its owner's material.
#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/writers/VolumeEvents.h"
#include "writers/ByteSink.h"
#include "writers/VolumeFile.h"

namespace {

using quadmesh::CellShape;
using quadmesh::Compression;
using quadmesh::MeshFormat;
using quadmesh::VolumeHeader;
using volume_files::Events;

constexpr int kSide = 6;
constexpr const char* kSides[6] = {"left", "right", "top", "bottom", "front", "back"};
// A face's corners, counter-clockwise seen from outside, as (x, y, z) bits of
// the voxel's corners, for the kernel's faces 0..5.
constexpr int kFaceCorners[6][4] = {{0b000, 0b001, 0b011, 0b010}, {0b100, 0b110, 0b111, 0b101},
                                    {0b000, 0b100, 0b101, 0b001}, {0b010, 0b011, 0b111, 0b110},
                                    {0b000, 0b010, 0b110, 0b100}, {0b001, 0b101, 0b111, 0b011}};
// A hexahedron's corners in VTK's order, as the same bits.
constexpr int kHexCorners[8] = {0b000, 0b100, 0b110, 0b010, 0b001, 0b101, 0b111, 0b011};

bool InBall(int x, int y, int z) {
  const auto d = [](int v) { return 2 * v + 1 - kSide; };  // twice the distance from the centre
  return d(x) * d(x) + d(y) * d(y) + d(z) * d(z) <= 4 * 5;
}

std::int64_t PointAt(int x, int y, int z) { return x + (kSide + 1) * (y + (kSide + 1) * z); }

std::int64_t Corner(const std::array<int, 3>& voxel, int bits) {
  return PointAt(voxel[0] + (bits >> 2 & 1), voxel[1] + (bits >> 1 & 1), voxel[2] + (bits & 1));
}

// Every lattice point first, then each voxel and its faces: on the box's
// sides, and against the ball from outside it (the tag's first name, 3, owns them).
Events Ball() {
  Events e;
  e.header.size = {kSide, kSide, kSide};
  e.header.side_exponent = 3;
  e.header.spacing = {0.5, 0.25, 1};
  e.header.origin = {1, 2, 3};
  e.header.materials = {{3, "3", 0}, {200, "200", 0}};
  for (const char* side : kSides) e.header.boundary_tags.push_back(std::string("3/") + side);
  for (const char* side : kSides) e.header.boundary_tags.push_back(std::string("200/") + side);
  e.header.boundary_tags.push_back("3/200");
  for (int z = 0; z <= kSide; ++z)
    for (int y = 0; y <= kSide; ++y)
      for (int x = 0; x <= kSide; ++x) {
        e.order.push_back({.point = static_cast<int>(e.points.size())});
        e.points.push_back({2 * x, 2 * y, 2 * z});
      }
  for (int z = 0; z < kSide; ++z)
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const std::array<int, 3> voxel = {x, y, z};
        const int material = InBall(x, y, z) ? 1 : 0;
        ++e.header.materials[std::size_t(material)].cells;
        Events::Cell cell{CellShape::kHexahedron, {}, material};
        for (const int bits : kHexCorners) cell.points.push_back(Corner(voxel, bits));
        const auto number = static_cast<std::int64_t>(e.cells.size());
        e.order.push_back({.cell = static_cast<int>(number)});
        e.cells.push_back(cell);
        for (int f = 0; f < 6; ++f) {
          std::array<int, 3> across = voxel;
          across[std::size_t(f / 2)] += f % 2 == 0 ? -1 : 1;
          const bool side = across[std::size_t(f / 2)] < 0 || across[std::size_t(f / 2)] >= kSide;
          int tag = 6 * material + f;
          if (!side) {
            if (material == 1 || !InBall(across[0], across[1], across[2])) continue;
            tag = 12;
          }
          Events::Face face{{}, tag, number, f};
          for (const int bits : kFaceCorners[f]) face.points.push_back(Corner(voxel, bits));
          e.order.push_back({.face = static_cast<int>(e.faces.size())});
          e.faces.push_back(face);
        }
      }
  e.header.cells = static_cast<std::int64_t>(e.cells.size());
  return e;
}

// VTK's faces of each kind, by the points' places in VTK's order.
const std::vector<std::vector<int>>& FacesOf(CellShape shape) {
  static const std::vector<std::vector<int>> tetrahedron = {
      {0, 1, 3}, {1, 2, 3}, {2, 0, 3}, {0, 2, 1}};
  static const std::vector<std::vector<int>> hexahedron = {
      {0, 4, 7, 3}, {1, 2, 6, 5}, {0, 1, 5, 4}, {3, 7, 6, 2}, {0, 3, 2, 1}, {4, 5, 6, 7}};
  static const std::vector<std::vector<int>> wedge = {
      {0, 1, 2}, {3, 5, 4}, {0, 3, 4, 1}, {1, 4, 5, 2}, {2, 5, 3, 0}};
  static const std::vector<std::vector<int>> pyramid = {
      {0, 3, 2, 1}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}};
  switch (shape) {
    case CellShape::kTetrahedron:
      return tetrahedron;
    case CellShape::kWedge:
      return wedge;
    case CellShape::kPyramid:
      return pyramid;
    default:
      return hexahedron;
  }
}

// Cells given by their corners' half-voxel coordinates, each followed by its
// faces that no other cell shares, tagged by `tag_of` (the face's corners).
Events OuterFaces(
    const VolumeHeader& header,
    const std::vector<std::pair<CellShape, std::vector<std::array<std::int64_t, 3>>>>& cells,
    const std::vector<int>& materials,
    const std::function<int(const std::vector<std::array<std::int64_t, 3>>&, int material)>&
        tag_of) {
  Events e;
  e.header = header;
  std::map<std::array<std::int64_t, 3>, std::int64_t> numbers;
  std::map<std::set<std::int64_t>, int> shared;
  std::vector<std::vector<std::int64_t>> corners;
  for (const auto& [shape, points] : cells) {
    std::vector<std::int64_t> cell;
    for (const auto& point : points) {
      auto [at, fresh] = numbers.emplace(point, static_cast<std::int64_t>(e.points.size()));
      if (fresh) {
        e.order.push_back({.point = static_cast<int>(e.points.size())});
        e.points.push_back(point);
      }
      cell.push_back(at->second);
    }
    for (const auto& face : FacesOf(shape)) {
      std::set<std::int64_t> key;
      for (const int c : face) key.insert(cell[static_cast<std::size_t>(c)]);
      ++shared[key];
    }
    corners.push_back(cell);
  }
  e.header.cells = static_cast<std::int64_t>(cells.size());
  for (std::size_t c = 0; c < cells.size(); ++c) {
    const CellShape shape = cells[c].first;
    const int material = materials[c];
    ++e.header.materials[static_cast<std::size_t>(material)].cells;
    e.order.push_back({.cell = static_cast<int>(c)});
    e.cells.push_back({shape, corners[c], material});
    const auto& faces = FacesOf(shape);
    for (std::size_t f = 0; f < faces.size(); ++f) {
      std::set<std::int64_t> key;
      std::vector<std::array<std::int64_t, 3>> at;
      Events::Face face{{}, 0, static_cast<std::int64_t>(c), static_cast<int>(f)};
      for (const int i : faces[f]) {
        face.points.push_back(corners[c][static_cast<std::size_t>(i)]);
        key.insert(face.points.back());
        at.push_back(cells[c].second[static_cast<std::size_t>(i)]);
      }
      if (shared[key] > 1) continue;
      face.tag = tag_of(at, material);
      e.order.push_back({.face = static_cast<int>(e.faces.size())});
      e.faces.push_back(face);
    }
  }
  return e;
}

using Corners = std::vector<std::array<std::int64_t, 3>>;

// The cube [0, 4]^3 (half voxels) as six tetrahedra, each of positive volume
// as VTK reckons it: around the diagonal from (0,0,0) to (4,4,4).
Events Tets() {
  VolumeHeader header;
  header.size = {2, 2, 2};
  header.side_exponent = 1;
  header.materials = {{5, "5", 0}};
  for (const char* side : kSides) header.boundary_tags.push_back(std::string("5/") + side);
  const std::array<std::int64_t, 3> low{0, 0, 0}, high{4, 4, 4};
  std::vector<std::pair<CellShape, Corners>> cells;
  // Each path from low to high through one corner of one coordinate and one
  // of two: the tetrahedron of its four points.
  const int orders[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
  for (int p = 0; p < 6; ++p) {
    Corners points{low};
    std::array<std::int64_t, 3> at = low;
    for (const int axis : orders[p]) {
      at[static_cast<std::size_t>(axis)] = 4;
      points.push_back(at);
    }
    // The first three paths turn one way, the others the other.
    if (p >= 3) std::swap(points[1], points[2]);
    cells.push_back({CellShape::kTetrahedron, points});
  }
  (void)high;
  return OuterFaces(header, cells, std::vector<int>(6, 0), [](const Corners& at, int) {
    for (int axis = 0; axis < 3; ++axis) {
      bool all_low = true, all_high = true;
      for (const auto& p : at) {
        all_low = all_low && p[std::size_t(axis)] == 0;
        all_high = all_high && p[std::size_t(axis)] == 4;
      }
      if (all_low) return 2 * axis;
      if (all_high) return 2 * axis + 1;
    }
    return -1;
  });
}

// A hexahedron, a voxel of pyramids and tetrahedra, a voxel of two wedges,
// in a row along x (half voxels: [0, 2], [2, 4], [4, 6]).
Events Mixed() {
  VolumeHeader header;
  header.size = {3, 1, 1};
  header.side_exponent = 2;
  header.materials = {{1, "1", 0}, {2, "2", 0}, {3, "3", 0}};
  header.boundary_tags = {"1/void", "2/void", "3/void"};
  std::vector<std::pair<CellShape, Corners>> cells;
  std::vector<int> materials;
  cells.push_back(
      {CellShape::kHexahedron,
       {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 2}, {2, 0, 2}, {2, 2, 2}, {0, 2, 2}}});
  materials.push_back(0);
  // The middle voxel's faces, each clockwise seen from the centre (3, 1, 1)
  // as listed here, so that read backwards each turns counter-clockwise
  // about the centre: each pyramid's apex above its base, as VTK has it.
  const std::array<std::int64_t, 3> centre{3, 1, 1};
  const Corners bases[6] = {
      {{2, 0, 0}, {2, 0, 2}, {2, 2, 2}, {2, 2, 0}},  // low x, against the hexahedron
      {{4, 0, 0}, {4, 2, 0}, {4, 2, 2}, {4, 0, 2}},  // high x, against the wedges
      {{2, 0, 0}, {4, 0, 0}, {4, 0, 2}, {2, 0, 2}},  // low y
      {{2, 2, 0}, {2, 2, 2}, {4, 2, 2}, {4, 2, 0}},  // high y
      {{2, 0, 0}, {2, 2, 0}, {4, 2, 0}, {4, 0, 0}},  // low z: two tetrahedra
      {{2, 0, 2}, {4, 0, 2}, {4, 2, 2}, {2, 2, 2}},  // high z: two tetrahedra
  };
  for (int f = 0; f < 6; ++f) {
    const Corners b = {bases[f][0], bases[f][3], bases[f][2], bases[f][1]};
    if (f < 4) {
      cells.push_back({CellShape::kPyramid, {b[0], b[1], b[2], b[3], centre}});
    } else {
      cells.push_back({CellShape::kTetrahedron, {b[0], b[1], b[2], centre}});
      materials.push_back(1);
      cells.push_back({CellShape::kTetrahedron, {b[0], b[2], b[3], centre}});
    }
    materials.push_back(1);
  }
  // Two wedges cut by the plane through (4, 2) and (6, 0): each first
  // triangle clockwise seen from its second, as VTK has a wedge.
  cells.push_back(
      {CellShape::kWedge, {{4, 0, 0}, {4, 2, 0}, {6, 0, 0}, {4, 0, 2}, {4, 2, 2}, {6, 0, 2}}});
  cells.push_back(
      {CellShape::kWedge, {{6, 0, 0}, {4, 2, 0}, {6, 2, 0}, {6, 0, 2}, {4, 2, 2}, {6, 2, 2}}});
  materials.insert(materials.end(), {2, 2});
  return OuterFaces(header, cells, materials,
                    [](const Corners&, int material) { return material; });
}

struct Variant {
  const char* suffix;
  MeshFormat format;
  Compression compression = Compression::kZlib;
  bool appended = false;
  bool binary = false;
};

constexpr Variant kVariants[] = {
    {".vtk", MeshFormat::kLegacy},
    {".vtu", MeshFormat::kVtu},
    {"_appended.vtu", MeshFormat::kVtu, Compression::kZlib, true},
    {"_appended_lz4.vtu", MeshFormat::kVtu, Compression::kLz4, true},
    {"_raw.vtu", MeshFormat::kVtu, Compression::kNone},
    {".msh", MeshFormat::kMsh},
    {"_binary.msh", MeshFormat::kMsh, Compression::kZlib, false, true},
    {".inp", MeshFormat::kInp},
    {".exo", MeshFormat::kExodus},
};

// What the events hold, for the check: the voxel's volume, each material's
// cells by id and name, each tag's faces by name.
void WriteSummary(const Events& e, const std::string& path) {
  std::ofstream out(path);
  const auto& s = e.header.spacing;
  out << "{\n  \"voxel_volume\": " << s[0] * s[1] * s[2] << ",\n  \"materials\": [";
  for (std::size_t m = 0; m < e.header.materials.size(); ++m)
    out << (m ? ", " : "") << "[" << e.header.materials[m].id << ", \""
        << e.header.materials[m].name << "\", " << e.header.materials[m].cells << "]";
  std::map<std::string, int> faces;
  for (const auto& face : e.faces) ++faces[e.header.boundary_tags[std::size_t(face.tag)]];
  out << "],\n  \"faces\": {";
  const char* separator = "";
  for (const auto& [tag, count] : faces) {
    out << separator << "\"" << tag << "\": " << count;
    separator = ", ";
  }
  std::map<int, int> kinds;
  for (const auto& cell : e.cells) ++kinds[static_cast<int>(cell.shape)];
  out << "},\n  \"kinds\": {";
  separator = "";
  for (const auto& [kind, count] : kinds) {
    out << separator << "\"" << kind << "\": " << count;
    separator = ", ";
  }
  out << "},\n  \"points\": " << e.points.size() << "\n}\n";
}

void WriteFiles(const Events& events, const std::string& stem) {
  WriteSummary(events, stem + ".json");
  for (const Variant& variant : kVariants) {
    quadmesh::writers::VolumeFileSettings settings;
    settings.format = variant.format;
    settings.compression = variant.compression;
    settings.appended_data = variant.appended;
    settings.binary = variant.binary;
    const std::string path = stem + variant.suffix;
    settings.spools = {path, "/tmp"};
    quadmesh::writers::StringSink out;
    std::unique_ptr<quadmesh::VolumeSink> writer = OpenVolumeFile(settings, out);
    events.Replay(*writer);
    std::ofstream(path, std::ios::binary) << out.Text();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: write_volume_files FOLDER\n", stderr);
    return 2;
  }
  try {
    const std::string folder = argv[1];
    WriteFiles(volume_files::ThreeVoxels(4294967295u, {0.5, 2, 0.25}, {0, 0, 0}),
               folder + "/three");
    WriteFiles(Ball(), folder + "/ball");
    WriteFiles(Tets(), folder + "/tets");
    WriteFiles(Mixed(), folder + "/mixed");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "write_volume_files: %s\n", error.what());
    return 1;
  }
  return 0;
}
