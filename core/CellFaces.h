#pragma once

#include <array>

#include "core/VolumeSink.h"

namespace quadmesh {

// The faces of a volume cell in VTK's face order, each as its points' places
// in the cell, counter-clockwise seen from outside (the face numbers of
// VolumeSink::AddFace).
struct CellFace {
  int count;  // 3 or 4 points
  std::array<int, 4> points;
};

inline int FacesOf(CellShape shape) {
  switch (shape) {
    case CellShape::kTetrahedron:
      return 4;
    case CellShape::kPyramid:
    case CellShape::kWedge:
      return 5;
    case CellShape::kHexahedron:
      return 6;
    case CellShape::kTriangle:
    case CellShape::kQuad:
      break;
  }
  return 0;
}

inline CellFace FaceOf(CellShape shape, int face) {
  static constexpr CellFace kTetrahedron[4] = {
      {3, {0, 1, 3}}, {3, {1, 2, 3}}, {3, {2, 0, 3}}, {3, {0, 2, 1}}};
  static constexpr CellFace kPyramid[5] = {
      {4, {0, 3, 2, 1}}, {3, {0, 1, 4}}, {3, {1, 2, 4}}, {3, {2, 3, 4}}, {3, {3, 0, 4}}};
  static constexpr CellFace kWedge[5] = {
      {3, {0, 1, 2}}, {3, {3, 5, 4}}, {4, {0, 3, 4, 1}}, {4, {1, 4, 5, 2}}, {4, {2, 5, 3, 0}}};
  static constexpr CellFace kHexahedron[6] = {{4, {0, 4, 7, 3}}, {4, {1, 2, 6, 5}},
                                              {4, {0, 1, 5, 4}}, {4, {3, 7, 6, 2}},
                                              {4, {0, 3, 2, 1}}, {4, {4, 5, 6, 7}}};
  switch (shape) {
    case CellShape::kTetrahedron:
      return kTetrahedron[face];
    case CellShape::kPyramid:
      return kPyramid[face];
    case CellShape::kWedge:
      return kWedge[face];
    default:
      return kHexahedron[face];
  }
}

}  // namespace quadmesh
