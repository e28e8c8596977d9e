// Every mesh file format, in every encoding and with every option its row
// allows, given one small mesh of hand-made events (ConformanceMesh.h): each
// file is read back by decoders written for the tests (MeshDecoders.h) and
// compared with what the events should give: the points, each cell by its
// corners in their turn, the cell arrays, the boundary lines or node sets by
// tag, and the groups and sets the file names.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/BoundaryTags.h"
#include "core/Materials.h"
#include "core/MeshFileOptions.h"
#include "tests/writers/ConformanceMesh.h"
#include "tests/writers/MeshDecoders.h"
#include "tests/writers/MeshModel.h"
#include "writers/ByteSink.h"
#include "writers/MeshFormats.h"

namespace {

using conformance::Fixture;
using conformance::Holds;
using conformance::ModelMesh;
using quadmesh::Compression;
using quadmesh::MeshFormat;
using quadmesh::writers::MeshFormatHolds;
using quadmesh::writers::MeshFormatRow;

// How the file's data is stored; the first of a format is its default.
struct Encoding {
  const char* name;
  Compression compression = Compression::kZlib;
  bool appended = false;
  bool binary = false;
};

// Where the file puts the mesh: the pixel edges themselves; placed in
// physical units; placed and upright (y' = height - y); placed and upright
// with the picture in the upper rows of a square twice its side, as a
// picture that is no power of two is padded.
enum class Layout { kPlain, kPlaced, kPlacedYUp, kPaddedYUp };
constexpr const char* kLayoutNames[] = {"Plain", "Placed", "PlacedYUp", "PaddedYUp"};
constexpr Layout kLayouts[] = {Layout::kPlain, Layout::kPlaced, Layout::kPlacedYUp,
                               Layout::kPaddedYUp};

struct Case {
  std::string name;
  const MeshFormatRow* row;
  Encoding encoding;
  Fixture fixture;
  bool shared_points, materials, boundaries, cell_colours;
  Layout layout;
  bool property_arrays = false;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::vector<Encoding> EncodingsOf(const MeshFormatHolds& holds) {
  if (holds.binary) return {{"Text"}, {"Binary", Compression::kZlib, false, true}};
  if (!holds.compression) return {{"Text"}};
  std::vector<Encoding> encodings = {{"ZlibInline", Compression::kZlib},
                                     {"NoneInline", Compression::kNone},
                                     {"Lz4Inline", Compression::kLz4}};
  if (holds.appended)
    encodings.insert(encodings.end(), {{"ZlibAppended", Compression::kZlib, true},
                                       {"NoneAppended", Compression::kNone, true},
                                       {"Lz4Appended", Compression::kLz4, true}});
  return encodings;
}

std::vector<bool> Choices(bool held) {
  return held ? std::vector{false, true} : std::vector{false};
}

std::string ContentName(const Case& c) {
  std::string name = c.fixture == Fixture::kEmpty ? "Empty" : "";
  if (c.shared_points) name += "Shared";
  if (c.fixture == Fixture::kPieces) name += "Pieces";
  if (c.materials) name += "Materials";
  if (c.boundaries) name += "Boundaries";
  if (c.cell_colours) name += "Colours";
  if (c.property_arrays) name += "PropertyArrays";
  return name.empty() ? "Bare" : name;
}

void AddCase(Case c, std::vector<Case>& cases) {
  c.name = std::string(c.row->name) + "_" + c.encoding.name + "_" + ContentName(c) + "_" +
           kLayoutNames[static_cast<int>(c.layout)];
  cases.push_back(std::move(c));
}

// Each format's rows: every combination of what it holds, in its default
// encoding under every layout; the other encodings with the placed, upright
// layout. Shared points vary where nothing else implies them. The empty mesh
// with all the format holds and with none, in every encoding.
std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const MeshFormatRow& row : quadmesh::writers::kMeshFormats) {
    const MeshFormatHolds& holds = row.holds;
    if (!holds.pictures) continue;  // a volumes' format: volume_writers_test's
    const std::vector<Encoding> encodings = EncodingsOf(holds);
    for (std::size_t e = 0; e < encodings.size(); ++e) {
      for (bool pieces : Choices(holds.pieces && holds.triangles))
        for (bool materials : Choices(holds.materials))
          for (bool arrays : Choices(materials && holds.property_arrays))
            for (bool boundaries : Choices(holds.boundaries))
              for (bool colours : Choices(holds.cell_colours))
                for (bool shared : Choices(!pieces && !boundaries))
                  for (Layout layout : kLayouts)
                    if (e == 0 || layout == Layout::kPlacedYUp)
                      AddCase({"", &row, encodings[e], pieces ? Fixture::kPieces : Fixture::kBlocks,
                               shared, materials, boundaries, colours, layout, arrays},
                              cases);
      for (bool all : {false, true})
        AddCase({"", &row, encodings[e], Fixture::kEmpty, false, all && holds.materials,
                 all && holds.boundaries, all && holds.cell_colours, Layout::kPlain,
                 all && holds.property_arrays},
                cases);
    }
  }
  return cases;
}

quadmesh::Placement PlacementOf(Layout layout) {
  if (layout == Layout::kPlain) return {};
  return {.pixel_size = 2.5, .origin_x = -10, .origin_y = 7.25};  // exact in float
}

Holds HoldsOf(MeshFormat format) {
  switch (format) {
    case MeshFormat::kMsh:
      return Holds::kPhysicals;
    case MeshFormat::kInp:
      return Holds::kSets;
    case MeshFormat::kLegacy:
    case MeshFormat::kVtu:
    case MeshFormat::kExodus:
      break;
  }
  return Holds::kVtkArrays;
}

ModelMesh Decode(MeshFormat format, const std::string& file) {
  switch (format) {
    case MeshFormat::kLegacy:
      return conformance::DecodeLegacy(file);
    case MeshFormat::kVtu:
      return conformance::DecodeVtu(file);
    case MeshFormat::kMsh:
      return conformance::DecodeMsh(file);
    case MeshFormat::kInp:
    case MeshFormat::kExodus:
      break;
  }
  return conformance::DecodeInp(file);
}

class WriterConformance : public ::testing::TestWithParam<Case> {};

TEST_P(WriterConformance, FileReadsBackAsTheEvents) {
  const Case& c = GetParam();
  const std::vector<conformance::Event>& events = conformance::Events(c.fixture);
  const quadmesh::Materials materials = conformance::EventMaterials(events);
  const quadmesh::BoundaryTags tags = conformance::EventTags(events);
  quadmesh::MeshFileOptions options;
  options.format = c.row->format;
  options.compression = c.encoding.compression;
  options.appended_data = c.encoding.appended;
  options.binary = c.encoding.binary;
  options.cell_colours = c.cell_colours;
  options.shared_points = c.shared_points;
  options.pieces = c.fixture == Fixture::kPieces;
  options.materials = c.materials ? &materials : nullptr;
  options.boundaries = c.boundaries ? &tags : nullptr;
  options.property_arrays = c.property_arrays;
  const bool padded = c.layout == Layout::kPaddedYUp;
  options.y_up = c.layout == Layout::kPlacedYUp || padded;
  options.picture_height = padded ? std::int64_t{1} << conformance::kSideExponent : 0;
  options.placement = PlacementOf(c.layout);
  const ModelMesh expected = conformance::Expected(
      events, {HoldsOf(c.row->format), c.shared_points, options.pieces, c.cell_colours, c.materials,
               c.boundaries, options.placement, options.y_up, c.property_arrays});

  quadmesh::writers::StringSink file;
  const quadmesh::writers::SpoolPlace spools{c.name,
                                             std::filesystem::temp_directory_path().string()};
  const std::unique_ptr<quadmesh::MeshFileSink> writer =
      quadmesh::writers::OpenMeshFile(file, spools, conformance::AreaCells(events),
                                      conformance::kSideExponent + (padded ? 1 : 0), options);
  conformance::Feed(events, c.boundaries, *writer);
  writer->Finish();
  EXPECT_EQ(writer->Points(), static_cast<std::int64_t>(expected.points.size()));

  const ModelMesh found = Decode(c.row->format, file.Text());
  std::string differences;
  for (const std::string& line : conformance::Differences(expected, found))
    differences += line + "\n";
  EXPECT_EQ(differences, "");
  for (const conformance::ModelCell& cell : found.cells) {
    if (cell.corners.size() < 3) continue;  // a line has no turn
    EXPECT_GT(conformance::SignedArea(cell.corners), 0) << "turns clockwise: " << Describe(cell);
  }
}

INSTANTIATE_TEST_SUITE_P(writer_conformance_test, WriterConformance,
                         ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return info.param.name;
                         });

}  // namespace
