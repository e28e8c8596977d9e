#include "tests/writers/ConformanceMesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include "tests/writers/SegmentOwners.h"

namespace conformance {

namespace {

using quadmesh::Colour;
using quadmesh::Corner;

// The properties a material's row gives, NaN for one it leaves out, in the
// order of quadmesh::kProperties: E, nu, k, rho, alpha, c.
using Properties = std::array<double, quadmesh::kPropertyCount>;
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// A material of the fixture: its colour (0x00BBGGRR), number and name, the
// label Abaqus gets for the name, the colour's channels as the files' rgb
// array holds them, and its properties.
struct MaterialRow {
  Colour colour;
  int id;
  const char* name;
  const char* abaqus_label;
  double rgb[3];
  Properties properties;
};

constexpr Colour kA = 0x0000FF;  // red
constexpr Colour kB = 0x00FF00;  // green
constexpr Colour kC = 0xFF8000;  // blue 255, green 128
constexpr Colour kD = 0x808080;  // listed, never used

// Every property on one, none on another (the INP file's placeholders), a
// heat-only one, and an unused one with a negative ratio and expansion and
// numbers of every digit.
const MaterialRow kMaterials[] = {
    {kA, 1, "steel", "steel", {255, 0, 0}, {2e11, 0.3, 50.5, 7850, 1.2e-5, 460}},
    {kB, 2, "#00FF00", "RGB_00FF00", {0, 255, 0}, {kNone, kNone, kNone, kNone, kNone, kNone}},
    {kC, 7, "2nd layer", "M_2nd_layer", {0, 128, 255}, {kNone, kNone, 0.25, kNone, kNone, 1000}},
    {kD,
     9,
     "unused",
     "unused",
     {128, 128, 128},
     {1.2345678901234567e-300, -0.25, kNone, 0, -1.2345678901234567e-05, kNone}},
};

bool Has(const MaterialRow& m, quadmesh::Property p) {
  return !std::isnan(m.properties[static_cast<std::size_t>(p)]);
}
double Of(const MaterialRow& m, quadmesh::Property p) {
  return m.properties[static_cast<std::size_t>(p)];
}

// A boundary tag: the regions it parts, its name and Abaqus label.
struct TagRow {
  int inner, outer;
  const char* name;
  const char* abaqus_label;
};

const TagRow kTags[] = {
    {1, 2, "1/2", "B1_2"},
    {1, quadmesh::BoundaryTags::kVoid, "1/void", "B1_VOID"},
    {7, quadmesh::BoundaryTags::kVoid, "7/void", "B7_VOID"},
    {2, quadmesh::BoundaryTags::kTop, "2/top", "B2_TOP"},
    {1, quadmesh::BoundaryTags::kLeft, "1/left", "B1_LEFT"},
};

// The picture's sides are told apart: the files also gather the lines by side.
constexpr const char* kSideNames[] = {"", "left", "right", "top", "bottom"};
constexpr const char* kSideLabels[] = {"", "LEFT", "RIGHT", "TOP", "BOTTOM"};
constexpr int kSides = 4;

int SideOf(int tag) { return quadmesh::BoundaryTags::SideNumber(kTags[tag].outer); }

Event Cell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, Colour colour) {
  return {Event::kCell, x0, y0, x1, y1, colour, {}, 0};
}

Event Piece(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, Colour colour,
            std::vector<Corner> corners) {
  return {Event::kPiece, x0, y0, x1, y1, colour, std::move(corners), 0};
}

Event Segment(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, int tag) {
  return {Event::kBoundary, x0, y0, x1, y1, 0, {}, tag};
}

// The picture, y downward (. void, A B C materials 1, 2, 7):
//   A A A A B B C B
//   A A A A B B B B
//   A A A A . . A A
//   A A A A . . A A
//   . . . . C C C C   (rows 4 to 7 alike)
// Cells come when their parent block is scanned: the 1 x 1 cells of [6, 8] x
// [0, 2] first, then the 2 x 2 cells of the upper right quadrant, then the
// 4 x 4 ones. Each boundary segment follows the cells of its leaf.
std::vector<Event> MakeEvents(bool pieces) {
  std::vector<Event> events;
  if (pieces) {
    // The C pixel at (6, 0) cut about its centre (13, 1) in half pixels.
    for (const auto& [a, b] : {std::pair<Corner, Corner>{{12, 0}, {14, 0}},
                               {{14, 0}, {14, 2}},
                               {{14, 2}, {12, 2}},
                               {{12, 2}, {12, 0}}})
      events.push_back(Piece(12, 0, 14, 2, kC, {a, b, {13, 1}}));
  } else {
    events.push_back(Cell(6, 0, 7, 1, kC));
  }
  events.push_back(Cell(7, 0, 8, 1, kB));
  events.push_back(Cell(6, 1, 7, 2, kB));
  events.push_back(Cell(7, 1, 8, 2, kB));
  events.push_back(Segment(12, 0, 14, 0, 2));
  events.push_back(Cell(4, 0, 6, 2, kB));
  if (pieces) {
    // The A block at [6, 8] x [2, 4], with the hanging corner (7, 2) above it.
    events.push_back(Piece(12, 4, 16, 8, kA, {{12, 4}, {14, 4}, {14, 8}, {12, 8}}));
    events.push_back(Piece(12, 4, 16, 8, kA, {{14, 4}, {16, 4}, {16, 8}}));
    events.push_back(Piece(12, 4, 16, 8, kA, {{14, 4}, {16, 8}, {14, 8}}));
  } else {
    events.push_back(Cell(6, 2, 8, 4, kA));
  }
  events.push_back(Segment(16, 4, 16, 8, 1));
  events.push_back(Segment(12, 4, 14, 4, 0));
  events.push_back(Segment(14, 4, 16, 4, 0));
  events.push_back(Cell(0, 0, 4, 4, kA));
  events.push_back(Segment(0, 8, 0, 0, 4));
  events.push_back(Cell(4, 4, 8, 8, kC));
  events.push_back(Segment(16, 8, 16, 16, 2));
  return events;
}

const MaterialRow& MaterialOf(Colour colour) {
  for (const MaterialRow& row : kMaterials)
    if (row.colour == colour) return row;
  throw std::logic_error("a colour without a material");
}

// A corner in half pixels as the file places it.
Point Place(const Corner& c, const Expectation& expect) {
  constexpr std::int64_t kSideInHalves = std::int64_t{2} << kSideExponent;
  const double y = static_cast<double>(expect.y_up ? kSideInHalves - c.y : c.y);
  const quadmesh::Placement& p = expect.placement;
  return {p.origin_x + p.pixel_size * (static_cast<double>(c.x) / 2),
          p.origin_y + p.pixel_size * (y / 2)};
}

// A cell's or piece's corners in half pixels, in the scan's turn.
std::vector<Corner> HalfPixelCorners(const Event& e) {
  if (e.kind == Event::kPiece) return e.corners;
  return {{2 * e.x0, 2 * e.y0}, {2 * e.x1, 2 * e.y0}, {2 * e.x1, 2 * e.y1}, {2 * e.x0, 2 * e.y1}};
}

// Every file lists a cell's corners counter-clockwise in its own coordinates.
std::vector<Point> PlacedPolygon(const Event& e, const Expectation& expect) {
  std::vector<Point> corners;
  for (const Corner& c : HalfPixelCorners(e)) corners.push_back(Place(c, expect));
  if (SignedArea(corners) < 0) std::reverse(corners.begin(), corners.end());
  return corners;
}

// A cell's value of each property its material has, named by the key.
void DescribeProperties(const MaterialRow& m, ModelCell& cell) {
  for (quadmesh::Property p : quadmesh::kProperties)
    if (Has(m, p)) cell.data[std::string(quadmesh::KeyOf(p))] = {Of(m, p)};
}

void DescribeArea(const Event& e, const Expectation& expect, ModelCell& cell) {
  const MaterialRow& m = MaterialOf(e.colour);
  switch (expect.holds) {
    case Holds::kVtkArrays:
      if (expect.cell_colours) {
        cell.data["rgb"] = {m.rgb[0], m.rgb[1], m.rgb[2]};
        cell.data["colour"] = {static_cast<double>(m.colour)};
      }
      if (expect.materials) cell.data["material"] = {static_cast<double>(m.id)};
      if (expect.boundaries) cell.data["boundary"] = {0};
      if (expect.boundaries) cell.data["side"] = {0};
      if (expect.property_arrays) DescribeProperties(m, cell);
      break;
    case Holds::kPhysicals:
      cell.group = expect.materials ? m.name : "domain";
      cell.group_tag = expect.materials ? m.id : 1;
      if (expect.materials) DescribeProperties(m, cell);
      break;
    case Holds::kSets:
      cell.group = expect.materials ? m.abaqus_label : "domain";
      break;
  }
}

// The cells the segments may be faces of, as the mesher would find their owners.
// A file that takes pieces counts every block in half pixels, whole cells' too.
std::vector<test_support::OwnedCell> OwnedCells(const std::vector<Event>& events) {
  const bool pieces = std::any_of(events.begin(), events.end(),
                                  [](const Event& e) { return e.kind == Event::kPiece; });
  std::vector<test_support::OwnedCell> cells;
  for (const Event& e : events) {
    if (e.kind == Event::kBoundary) continue;
    const std::int64_t unit = e.kind == Event::kCell && pieces ? 2 : 1;
    cells.push_back({{unit * e.x0, unit * e.y0, unit * e.x1, unit * e.y1},
                     HalfPixelCorners(e),
                     MaterialOf(e.colour).id});
  }
  return cells;
}

// A line has no colour or material of its own: black and 0 in the arrays.
// Its physical group is its tag's, whose number follows the sides'.
void DescribeLine(const Event& e, const Expectation& expect, ModelCell& cell) {
  const TagRow& tag = kTags[e.tag];
  if (expect.holds == Holds::kPhysicals) {
    cell.group = tag.name;
    cell.group_tag = e.tag + 1 + kSides;
    return;
  }
  if (expect.cell_colours) {
    cell.data["rgb"] = {0, 0, 0};
    cell.data["colour"] = {0};
  }
  if (expect.materials) cell.data["material"] = {0};
  cell.data["boundary"] = {static_cast<double>(e.tag + 1)};
  cell.data["side"] = {static_cast<double>(SideOf(e.tag))};
}

// A material's cards in an INP file, as DecodeInp names them: those of its
// properties, or the marked placeholders where it has none.
void AddPlaceholderCards(const std::string& label, ModelMesh& mesh) {
  const std::string card = "card " + label + " ";
  mesh.names.insert({card + "** placeholder properties: replace them with the material's own",
                     card + "*ELASTIC 1 0.3", card + "*CONDUCTIVITY 1"});
}

void AddCards(const MaterialRow& m, ModelMesh& mesh) {
  const std::string card = "card " + std::string(m.abaqus_label) + " ";
  using quadmesh::Property;
  if (std::none_of(m.properties.begin(), m.properties.end(),
                   [](double v) { return !std::isnan(v); }))
    return AddPlaceholderCards(m.abaqus_label, mesh);
  if (Has(m, Property::kModulus))
    mesh.names.insert(card + "*ELASTIC " + NumberText(Of(m, Property::kModulus)) + " " +
                      NumberText(Of(m, Property::kPoisson)));
  const std::pair<Property, const char*> single[] = {{Property::kConductivity, "*CONDUCTIVITY"},
                                                     {Property::kDensity, "*DENSITY"},
                                                     {Property::kExpansion, "*EXPANSION"},
                                                     {Property::kSpecificHeat, "*SPECIFIC HEAT"}};
  for (const auto& [p, keyword] : single)
    if (Has(m, p)) mesh.names.insert(card + keyword + " " + NumberText(Of(m, p)));
}

// The VTK files' field arrays of the properties: each lists (number, value)
// of every material that has it, used or not, as DecodeLegacy names them.
void AddPropertyFields(ModelMesh& mesh) {
  for (quadmesh::Property p : quadmesh::kProperties) {
    std::string values;
    for (const MaterialRow& m : kMaterials)
      if (Has(m, p))
        values += (values.empty() ? "" : " ") + std::to_string(m.id) + " " + NumberText(Of(m, p));
    if (!values.empty())
      mesh.names.insert("field " + std::string(quadmesh::KeyOf(p)) + " = " + values);
  }
}

// The groups and sets named: materials (or the one group of every cell) and
// tags with cells or segments in the solver formats, every tag in the VTK
// files' field data.
void AddNames(const std::vector<Event>& events, const Expectation& expect, ModelMesh& mesh) {
  std::set<Colour> used;
  for (const Event& e : events)
    if (e.kind != Event::kBoundary) used.insert(e.colour);
  for (const MaterialRow& m : kMaterials) {
    if (!used.contains(m.colour) || !expect.materials) continue;
    if (expect.holds == Holds::kPhysicals)
      mesh.names.insert("physical 2 " + std::to_string(m.id) + " " + m.name);
    if (expect.holds == Holds::kSets) {
      const std::string label = m.abaqus_label;
      mesh.names.insert({"elset " + label, "material " + label, "section " + label + " " + label});
      AddCards(m, mesh);
    }
  }
  if (expect.materials && expect.holds == Holds::kVtkArrays) AddPropertyFields(mesh);
  const bool domain = !expect.materials && !used.empty();
  if (domain && expect.holds == Holds::kPhysicals) mesh.names.insert("physical 2 1 domain");
  if (domain && expect.holds == Holds::kSets) {
    mesh.names.insert({"elset domain", "material domain", "section domain domain"});
    AddPlaceholderCards("domain", mesh);
  }
  if (!expect.boundaries) return;
  const auto has_segments = [&](int t) {
    return std::any_of(events.begin(), events.end(),
                       [t](const Event& e) { return e.kind == Event::kBoundary && e.tag == t; });
  };
  for (int t = 0; t < static_cast<int>(std::size(kTags)); ++t) {
    const TagRow& tag = kTags[t];
    const std::string label = tag.abaqus_label;
    const int side = SideOf(t);
    if (expect.holds == Holds::kVtkArrays) {
      mesh.names.insert("field " + std::string(tag.name) + " = " + std::to_string(t + 1));
    } else if (!has_segments(t)) {
      continue;
    } else if (expect.holds == Holds::kPhysicals) {
      mesh.names.insert("physical 1 " + std::to_string(t + 1 + kSides) + " " + tag.name);
      if (side == 0) continue;
      mesh.names.insert("physical 1 " + std::to_string(side) + " " + kSideNames[side]);
      mesh.names.insert("group " + std::string(kSideNames[side]) + " holds " + tag.name);
    } else {
      mesh.names.insert({"nset " + label, "surface " + label + "_S NODE " + label,
                         "surface " + label + " ELEMENT"});
      if (side == 0) continue;
      mesh.names.insert({"nset " + std::string(kSideLabels[side]),
                         "surface " + std::string(kSideLabels[side]) + " ELEMENT"});
    }
  }
  if (expect.holds == Holds::kVtkArrays)
    for (int side = 1; side <= kSides; ++side)
      mesh.names.insert("field " + std::string(kSideNames[side]) + " = " + std::to_string(side));
}

// The face of each segment's owner in the tag's element surface (and its
// side's), each face once.
void AddFaces(const std::vector<Event>& events, const Expectation& expect, ModelMesh& mesh) {
  const std::vector<test_support::OwnedCell> cells = OwnedCells(events);
  std::vector<const Event*> areas;
  for (const Event& e : events)
    if (e.kind != Event::kBoundary) areas.push_back(&e);
  for (const Event& e : events) {
    if (e.kind != Event::kBoundary) continue;
    const quadmesh::SegmentOwner owner =
        test_support::OwnerAmong(cells, e.x0, e.y0, e.x1, e.y1, kTags[e.tag].inner).value();
    // The owner: the piece-th area event of its block.
    const Event* area = nullptr;
    int before = owner.piece;
    for (std::size_t i = 0; i < cells.size() && area == nullptr; ++i) {
      const std::int64_t* b = cells[i].block;
      if (b[0] == owner.x0 && b[1] == owner.y0 && b[2] == owner.x1 && b[3] == owner.y1 &&
          before-- == 0)
        area = areas[i];
    }
    std::vector<Point> polygon;
    for (const Corner& c : HalfPixelCorners(*area)) polygon.push_back(Place(c, expect));
    const std::string face = DescribeFace(
        polygon, owner.edge, expect.materials ? MaterialOf(area->colour).abaqus_label : "domain");
    const int side = SideOf(e.tag);
    for (const std::string& name :
         {std::string(kTags[e.tag].abaqus_label), std::string(side ? kSideLabels[side] : "")}) {
      if (name.empty()) continue;
      auto& faces = mesh.faces[name];
      if (std::find(faces.begin(), faces.end(), face) == faces.end()) faces.push_back(face);
    }
  }
}

void AddPoints(const Expectation& expect, ModelMesh& mesh) {
  // Lines end at the cells' corners, and pieces meet at theirs: both need
  // points shared.
  const bool shared = expect.shared_points || expect.pieces || expect.boundaries ||
                      expect.holds != Holds::kVtkArrays;
  std::vector<Point> corners;
  for (const ModelCell& cell : mesh.cells)
    corners.insert(corners.end(), cell.corners.begin(), cell.corners.end());
  if (shared) {
    const std::set<Point> distinct(corners.begin(), corners.end());
    corners.assign(distinct.begin(), distinct.end());
  }
  mesh.points = corners;
}

}  // namespace

const std::vector<Event>& Events(Fixture fixture) {
  static const std::vector<Event> blocks = MakeEvents(false);
  static const std::vector<Event> cut = MakeEvents(true);
  static const std::vector<Event> none;
  switch (fixture) {
    case Fixture::kBlocks:
      return blocks;
    case Fixture::kPieces:
      return cut;
    case Fixture::kEmpty:
      break;
  }
  return none;
}

quadmesh::Materials EventMaterials(const std::vector<Event>& events) {
  std::vector<quadmesh::MaterialEntry> table;
  for (const MaterialRow& m : kMaterials) {
    quadmesh::MaterialProperties properties;
    for (quadmesh::Property p : quadmesh::kProperties)
      if (Has(m, p)) properties.Set(p, Of(m, p));
    table.push_back({m.colour, m.id, m.name, properties});
  }
  quadmesh::Materials materials = quadmesh::Materials::Listed(table);
  for (const Event& e : events)
    if (e.kind != Event::kBoundary) materials.CountCell(e.colour);
  return materials;
}

quadmesh::BoundaryTags EventTags(const std::vector<Event>& events) {
  quadmesh::BoundaryTags tags;
  for (int t = 0; t < static_cast<int>(std::size(kTags)); ++t) {
    const std::int64_t segments = std::count_if(events.begin(), events.end(), [t](const Event& e) {
      return e.kind == Event::kBoundary && e.tag == t;
    });
    tags.Add({kTags[t].inner, kTags[t].outer, kTags[t].name, segments});
  }
  tags.SetNamedSides(true);
  return tags;
}

std::int64_t AreaCells(const std::vector<Event>& events) {
  return std::count_if(events.begin(), events.end(),
                       [](const Event& e) { return e.kind != Event::kBoundary; });
}

void Feed(const std::vector<Event>& events, bool with_boundaries, quadmesh::MeshFileSink& sink) {
  const std::vector<test_support::OwnedCell> cells = OwnedCells(events);
  for (const Event& e : events) {
    if (e.kind == Event::kCell) sink.AddCell(e.x0, e.y0, e.x1, e.y1, e.colour);
    if (e.kind == Event::kPiece)
      sink.AddPiece(e.x0, e.y0, e.x1, e.y1, e.corners.data(), static_cast<int>(e.corners.size()),
                    e.colour);
    if (e.kind == Event::kBoundary && with_boundaries)
      sink.AddBoundary(
          e.x0, e.y0, e.x1, e.y1, e.tag,
          test_support::OwnerAmong(cells, e.x0, e.y0, e.x1, e.y1, kTags[e.tag].inner).value());
  }
}

ModelMesh Expected(const std::vector<Event>& events, const Expectation& expect) {
  ModelMesh mesh;
  for (const Event& e : events) {
    if (e.kind == Event::kBoundary) continue;
    ModelCell cell{PlacedPolygon(e, expect), "", 0, {}};
    DescribeArea(e, expect, cell);
    mesh.cells.push_back(std::move(cell));
  }
  AddPoints(expect, mesh);
  if (expect.boundaries) {
    for (const Event& e : events) {
      if (e.kind != Event::kBoundary) continue;
      const Point ends[2] = {Place({e.x0, e.y0}, expect), Place({e.x1, e.y1}, expect)};
      if (expect.holds == Holds::kSets) {
        const int side = SideOf(e.tag);
        for (const char* label : {kTags[e.tag].abaqus_label, side ? kSideLabels[side] : ""}) {
          if (*label == 0) continue;
          auto& set = mesh.node_sets[label];
          for (const Point& end : ends)
            if (std::find(set.begin(), set.end(), end) == set.end()) set.push_back(end);
        }
        continue;
      }
      ModelCell line{{ends[0], ends[1]}, "", 0, {}};
      DescribeLine(e, expect, line);
      mesh.cells.push_back(std::move(line));
    }
  }
  AddNames(events, expect, mesh);
  if (expect.boundaries && expect.holds == Holds::kSets) AddFaces(events, expect, mesh);
  Normalise(mesh);
  return mesh;
}

}  // namespace conformance
