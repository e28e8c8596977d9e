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
//   placed by spacing (0.5, 0.25, 1) and origin (1, 2, 3).
#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/writers/VolumeEvents.h"
#include "writers/ByteSink.h"
#include "writers/VolumeFile.h"

namespace {

using quadmesh::CellShape;
using quadmesh::Compression;
using quadmesh::MeshFormat;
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
  } catch (const std::exception& error) {
    std::fprintf(stderr, "write_volume_files: %s\n", error.what());
    return 1;
  }
  return 0;
}
