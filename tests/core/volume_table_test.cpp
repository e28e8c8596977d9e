// A material table applied to a volume (core/VolumeTable.h) through the
// octree mesher: the voxels become the table's numbers before blocks merge,
// the header lists the table's materials with their names and properties,
// and a label the table leaves out is an error naming the voxel, or void.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/ColourSnap.h"
#include "core/VolumeMesher.h"
#include "core/VolumeTable.h"
#include "tests/support/Volumes.h"

namespace {

using quadmesh::BoxSide;
using quadmesh::ListedMaterial;
using quadmesh::MaterialProperties;
using quadmesh::Property;
using quadmesh::VolumeTable;
using quadmesh::VoxelKind;
using test_support::PaintedVolume;
using test_support::RecordingVolumeSink;

constexpr std::uint32_t kLargest = 4294967295u;

MaterialProperties Conductivity(double k) {
  MaterialProperties properties;
  properties.Set(Property::kConductivity, k);
  return properties;
}

// Labels 1 and 2 (one half each of a 4-cube) are material 5; 70000 and the
// largest label (a slab at z = 3 of a larger volume) go through the hash.
VolumeTable Table(bool unmatched_void = false) {
  return VolumeTable::OfLabels(
      {{1, 5}, {2, 5}, {70000, 9}, {kLargest, 3}},
      {{9, "far", Conductivity(4)}, {5, "bone", Conductivity(2)}, {3, "unused"}}, unmatched_void,
      "table.txt");
}

TEST(VolumeTable, LabelsOfOneMaterialMerge) {
  const PaintedVolume volume(
      {4, 4, 4}, VoxelKind::kLabel8,
      [](std::int64_t x, std::int64_t, std::int64_t) { return x < 2 ? 1 : 2; });
  const VolumeTable table = Table();
  RecordingVolumeSink sink;
  quadmesh::MeshVolume(volume.Voxels(), {.table = &table}, sink);
  ASSERT_EQ(sink.cells.size(), 1u);
  // Every listed material is in the header, in ascending order of number,
  // those without voxels with none.
  const auto& materials = sink.header.materials;
  ASSERT_EQ(materials.size(), 3u);
  EXPECT_EQ(materials[0].id, 3u);
  EXPECT_EQ(materials[0].cells, 0);
  EXPECT_FALSE(materials[0].properties.Any());
  EXPECT_EQ(materials[1].id, 5u);
  EXPECT_EQ(materials[1].name, "bone");
  EXPECT_EQ(materials[1].cells, 1);
  EXPECT_EQ(materials[1].properties.Of(Property::kConductivity), 2);
  EXPECT_EQ(materials[2].name, "far");
  EXPECT_EQ(sink.cells[0].material, 1);
}

TEST(VolumeTable, LargeLabelsGoThroughTheHash) {
  const PaintedVolume volume({4, 4, 4}, VoxelKind::kLabel32,
                             [](std::int64_t, std::int64_t, std::int64_t z) -> std::int64_t {
                               return z < 2 ? 70000 : kLargest;
                             });
  const VolumeTable table = Table();
  RecordingVolumeSink sink;
  quadmesh::MeshVolume(volume.Voxels(),
                       {.boundaries = quadmesh::BorderNaming::kVoid, .table = &table}, sink);
  // Each half is four octants of its material.
  ASSERT_EQ(sink.cells.size(), 8u);
  EXPECT_EQ(sink.header.materials[0].id, 3u);
  EXPECT_EQ(sink.header.materials[0].cells, 4);
  EXPECT_EQ(sink.header.materials[2].id, 9u);
  EXPECT_EQ(sink.header.materials[2].cells, 4);
  // The tags name the table's numbers, not the labels.
  EXPECT_EQ(sink.header.boundary_tags, (std::vector<std::string>{"3/void", "3/9", "9/void"}));
  EXPECT_TRUE(sink.header.boundary_sides.empty());
}

TEST(VolumeTable, UnlistedLabelIsAnErrorOrVoid) {
  const PaintedVolume volume({3, 2, 2}, VoxelKind::kLabel16,
                             [](std::int64_t x, std::int64_t y, std::int64_t z) {
                               return x == 2 && y == 1 && z == 1 ? 6 : 1;
                             });
  const VolumeTable strict = Table();
  RecordingVolumeSink sink;
  try {
    quadmesh::MeshVolume(volume.Voxels(), {.table = &strict}, sink);
    FAIL() << "an unlisted label was meshed";
  } catch (const quadmesh::EUnmatchedLabel& error) {
    EXPECT_EQ(error.Label(), 6);
    EXPECT_EQ(error.Voxel(), "Voxel (2, 1, 1) of label 6 matches no material of table.txt");
  }
  EXPECT_FALSE(sink.begun);

  const VolumeTable lenient = Table(true);
  RecordingVolumeSink voided;
  quadmesh::MeshVolume(volume.Voxels(), {.table = &lenient}, voided);
  std::int64_t cells = 0;
  for (const auto& material : voided.header.materials) cells += material.cells;
  EXPECT_EQ(cells, static_cast<std::int64_t>(voided.cells.size()));
  // The 2-cube at x = 0 is one block; the column at x = 2 three voxels, the
  // fourth left void; all of material 5.
  EXPECT_EQ(voided.header.materials[1].cells, static_cast<std::int64_t>(voided.cells.size()));
  EXPECT_EQ(voided.cells.size(), 4u);
}

// An RGB volume snaps to the table's colours as a picture does: a colour
// within the tolerance takes the material, one beyond it is an error naming
// the voxel.
TEST(VolumeTable, ColoursSnapToTheirMaterial) {
  const quadmesh::Colour red = 0x1E1EC8, near_red = 0x2328BE;
  const auto snap = [&](bool unmatched_void) {
    return quadmesh::ColourSnap({{red, 20, red}}, unmatched_void, "colours.txt");
  };
  const PaintedVolume volume(
      {2, 2, 2}, VoxelKind::kRgb,
      [&](std::int64_t x, std::int64_t, std::int64_t) { return x == 0 ? red : near_red; });
  const VolumeTable table = VolumeTable::OfColours(snap(false), {{red, 4}}, {{4, "red"}});
  RecordingVolumeSink sink;
  quadmesh::MeshVolume(volume.Voxels(), {.table = &table}, sink);
  ASSERT_EQ(sink.cells.size(), 1u);
  EXPECT_EQ(sink.header.materials[0].id, 4u);

  const VolumeTable tight = VolumeTable::OfColours(
      quadmesh::ColourSnap({{red, 0, red}}, false, "colours.txt"), {{red, 4}}, {{4, "red"}});
  RecordingVolumeSink refused;
  try {
    quadmesh::MeshVolume(volume.Voxels(), {.table = &tight}, refused);
    FAIL() << "an unmatched colour was meshed";
  } catch (const quadmesh::EUnmatchedPixel& error) {
    EXPECT_EQ(error.Pixel().substr(0, 37), "Voxel (1, 0, 0) of colour #BE2823 mat");
  }
}

// With the sides told apart the header says each tag's side.
TEST(VolumeTable, HeaderTellsEachTagsSide) {
  const PaintedVolume volume({2, 1, 1}, VoxelKind::kLabel8,
                             [](std::int64_t x, std::int64_t, std::int64_t) { return x + 1; });
  RecordingVolumeSink sink;
  quadmesh::MeshVolume(volume.Voxels(), {.boundaries = quadmesh::BorderNaming::kSides}, sink);
  const auto& tags = sink.header.boundary_tags;
  const auto& sides = sink.header.boundary_sides;
  ASSERT_EQ(sides.size(), tags.size());
  for (std::size_t t = 0; t < tags.size(); ++t) {
    const std::string outer = tags[t].substr(tags[t].find('/') + 1);
    const BoxSide side = sides[t];
    EXPECT_EQ(side == BoxSide::kNone ? std::string("2") : quadmesh::BoxSideName(int(side)), outer)
        << tags[t];
  }
  EXPECT_EQ(tags.size(), 11u);  // 1/left 1/top 1/bottom 1/front 1/back 1/2, and 2's five
}

}  // namespace
