#include "tests/writers/VolumeEvents.h"

#include <string>

namespace volume_files {

using quadmesh::CellShape;

void Events::Replay(quadmesh::VolumeSink& sink) const {
  sink.Begin(header);
  for (const Event& event : order) {
    if (event.point >= 0) {
      sink.AddPoint(points[static_cast<std::size_t>(event.point)]);
    } else if (event.cell >= 0) {
      const Events::Cell& cell = cells[static_cast<std::size_t>(event.cell)];
      sink.AddCell(cell.shape, cell.points.data(), cell.material);
    } else {
      const Face& face = faces[static_cast<std::size_t>(event.face)];
      sink.AddFace(face.points.size() == 3 ? CellShape::kTriangle : CellShape::kQuad,
                   face.points.data(), face.tag, face.cell, face.cell_face);
    }
  }
  sink.End();
}

Events ThreeVoxels(std::uint32_t big_id, const std::array<double, 3>& spacing,
                   const std::array<double, 3>& origin) {
  Events e;
  const std::string big = std::to_string(big_id);
  e.header.size = {2, 2, 1};
  e.header.side_exponent = 1;
  e.header.cells = 3;
  e.header.materials = {{1, "1", 1}, {7, "steel 7", 1}, {9, "9", 0}, {big_id, big, 1}};
  e.header.boundary_tags = {"1/7", "1/void", big + "/right", "7/void"};
  e.header.spacing = spacing;
  e.header.origin = origin;
  // In half voxels: A is [0, 2]^3, C [0, 2] x [2, 4] x [0, 2], B [2, 4] x [0, 2] x [0, 2].
  e.points = {
      {0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0},  // 0-3: A at z = 0
      {0, 0, 2}, {2, 0, 2}, {2, 2, 2}, {0, 2, 2},  // 4-7: A at z = 2
      {2, 4, 0}, {0, 4, 0}, {2, 4, 2}, {0, 4, 2},  // 8-11: C's own
      {4, 0, 0}, {4, 2, 0}, {4, 0, 2}, {4, 2, 2},  // 12-15: B's own
      {1, 0, 0}, {1, 2, 0},                        // 16-17: A's low z side cut in two
  };
  e.cells = {
      {CellShape::kHexahedron, {0, 1, 2, 3, 4, 5, 6, 7}, 0},      // A
      {CellShape::kHexahedron, {3, 2, 8, 9, 7, 6, 10, 11}, 1},    // C
      {CellShape::kHexahedron, {1, 12, 13, 2, 5, 14, 15, 6}, 3},  // B
  };
  // Counter-clockwise seen from outside the owner.
  e.faces = {
      {{3, 7, 6, 2}, 0, 0, 3},      // A's high y side, against C
      {{12, 13, 15, 14}, 2, 2, 1},  // B's high x side, the box's right
      {{0, 3, 17, 16}, 1, 0, 4},    // A's low z side, its low x half
      {{16, 17, 2, 1}, 1, 0, 4},    // and its high x half
  };
  for (int p = 0; p < 8; ++p) e.order.push_back({.point = p});
  e.order.push_back({.cell = 0});
  for (int p = 8; p < 12; ++p) e.order.push_back({.point = p});
  e.order.push_back({.cell = 1});
  e.order.push_back({.face = 0});
  for (int p = 12; p < 16; ++p) e.order.push_back({.point = p});
  e.order.push_back({.cell = 2});
  e.order.push_back({.face = 1});
  for (int p = 16; p < 18; ++p) e.order.push_back({.point = p});
  e.order.push_back({.face = 2});
  e.order.push_back({.face = 3});
  return e;
}

const std::vector<std::array<int, 4>>& VtkFacesOf(CellShape shape) {
  static const std::vector<std::array<int, 4>> tetrahedron = {
      {0, 1, 3, -1}, {1, 2, 3, -1}, {2, 0, 3, -1}, {0, 2, 1, -1}};
  static const std::vector<std::array<int, 4>> hexahedron = {
      {0, 4, 7, 3}, {1, 2, 6, 5}, {0, 1, 5, 4}, {3, 7, 6, 2}, {0, 3, 2, 1}, {4, 5, 6, 7}};
  static const std::vector<std::array<int, 4>> wedge = {
      {0, 1, 2, -1}, {3, 5, 4, -1}, {0, 3, 4, 1}, {1, 4, 5, 2}, {2, 5, 3, 0}};
  static const std::vector<std::array<int, 4>> pyramid = {
      {0, 3, 2, 1}, {0, 1, 4, -1}, {1, 2, 4, -1}, {2, 3, 4, -1}, {3, 0, 4, -1}};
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

Events EveryShape() {
  Events e;
  e.header.size = {4, 4, 2};
  e.header.side_exponent = 2;
  e.header.materials = {{1, "1", 1}, {2, "two", 2}, {3, "3", 1}};
  e.header.cells = 4;
  // A tag a face number, so that a face named by the wrong number of its
  // owner's is another set's.
  e.header.boundary_tags = {"f0", "f1", "f2", "f3", "f4", "f5"};
  // Each cell's points in VTK's order, in half voxels; each of positive
  // volume as VTK reckons it (the wedge's first triangle clockwise seen from
  // its second).
  const std::vector<Events::Cell> cells = {
      {CellShape::kTetrahedron, {0, 1, 2, 3}, 0},
      {CellShape::kHexahedron, {4, 5, 6, 7, 8, 9, 10, 11}, 1},
      {CellShape::kPyramid, {12, 13, 14, 15, 16}, 2},
      {CellShape::kWedge, {17, 18, 19, 20, 21, 22}, 1},
  };
  e.points = {
      {0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2},  // tetrahedron
      {4, 0, 0}, {6, 0, 0}, {6, 2, 0}, {4, 2, 0}, {4, 0, 2}, {6, 0, 2}, {6, 2, 2},
      {4, 2, 2}, {4, 4, 0}, {6, 4, 0}, {6, 6, 0}, {4, 6, 0}, {5, 5, 2},  // pyramid
      {0, 4, 0}, {0, 6, 0}, {2, 4, 0}, {0, 4, 2}, {0, 6, 2}, {2, 4, 2},  // wedge
  };
  for (int p = 0; p < static_cast<int>(e.points.size()); ++p) e.order.push_back({.point = p});
  const auto add_faces = [&](int c) {
    const Events::Cell& cell = cells[static_cast<std::size_t>(c)];
    const auto& faces = VtkFacesOf(cell.shape);
    for (std::size_t f = 0; f < faces.size(); ++f) {
      Events::Face face{{}, static_cast<int>(f), c, static_cast<int>(f)};
      for (const int corner : faces[f])
        if (corner >= 0) face.points.push_back(cell.points[static_cast<std::size_t>(corner)]);
      e.order.push_back({.face = static_cast<int>(e.faces.size())});
      e.faces.push_back(face);
    }
  };
  for (int c = 0; c < 4; ++c) {
    e.order.push_back({.cell = c});
    e.cells.push_back(cells[static_cast<std::size_t>(c)]);
    if (c != 2) add_faces(c);
  }
  add_faces(2);
  return e;
}

}  // namespace volume_files
