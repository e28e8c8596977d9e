#include "core/VolumeLeafCut.h"

#include <algorithm>
#include <utility>

#include "core/FaceNeighbours.h"

namespace quadmesh {
namespace {

// Six times the signed volume of the tetrahedron (a, b, c, d).
std::int64_t Volume6(const PiecePoint& a, const PiecePoint& b, const PiecePoint& c,
                     const PiecePoint& d) {
  std::int64_t u[3], v[3], w[3];
  for (int i = 0; i < 3; ++i) {
    u[i] = b[i] - a[i];
    v[i] = c[i] - a[i];
    w[i] = d[i] - a[i];
  }
  return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
         u[2] * (v[0] * w[1] - v[1] * w[0]);
}

// A point of a face given in half steps of the face's side along its tangents:
// (0, 0) is its corner of lowest coordinates, (2, 2) the opposite one.
struct FaceStep {
  int u, v;
};

// One leaf's cut, its points in the scan's half voxels until they are put in
// a piece.
class LeafCutter {
 public:
  LeafCutter(const Orthant<3>& leaf, std::int64_t value, int material,
             const LeafSurroundings& around, const LeafCutRequest& request,
             std::vector<VolumePiece>& pieces, std::vector<FacePair>& pairs)
      : leaf_(leaf),
        value_(value),
        material_(material),
        around_(around),
        request_(request),
        pieces_(pieces),
        pairs_(pairs) {
    for (int axis = 0; axis < 3; ++axis) {
      first_[axis] = 2 * std::int64_t{leaf.first[axis]};
      centre_[axis] = first_[axis] + leaf.Side();
    }
  }

  void Cut() {
    if (request_.kind == VolumeConforming::kMixed && !Transition()) return Hexahedron();
    for (int face = 0; face < 6; ++face) {
      if (around_.split[face]) {
        Split(face);
      } else if (HasMidpoints(face)) {
        Fan(face);
      } else {
        Square(face, {0, 0}, 2, Tag(face, 0));
      }
    }
  }

 private:
  // A leaf with a point on a face or edge other than its corners.
  bool Transition() const {
    if (leaf_.level == 0) return false;
    for (const bool split : around_.split)
      if (split) return true;
    for (const bool mid : around_.midpoint)
      if (mid) return true;
    return false;
  }

  // The edge of the face from step `from` to step `to` (one tangent fixed).
  int EdgeOf(int face, FaceStep from, FaceStep to) const {
    const std::array<int, 2> t = FaceTangents<3>(face);
    const int axis = FaceAxis(face);
    const bool along_first = from.v == to.v;
    const int edge_axis = along_first ? t[0] : t[1];
    const int fixed_axis = along_first ? t[1] : t[0];
    const bool fixed_high = along_first ? from.v == 2 : from.u == 2;
    const bool axis_high = FaceHigh(face);
    return axis < fixed_axis ? LeafEdge(edge_axis, axis_high, fixed_high)
                             : LeafEdge(edge_axis, fixed_high, axis_high);
  }

  bool HasMidpoints(int face) const {
    const FaceStep ring[4] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    for (int i = 0; i < 4; ++i)
      if (around_.midpoint[EdgeOf(face, ring[i], ring[(i + 1) % 4])]) return true;
    return false;
  }

  PiecePoint At(int face, FaceStep step) const {
    const std::array<int, 2> t = FaceTangents<3>(face);
    const int axis = FaceAxis(face);
    const std::int64_t half = leaf_.Side();  // half the side, in half voxels
    PiecePoint p = first_;
    p[axis] += FaceHigh(face) ? 2 * half : 0;
    p[t[0]] += step.u * half;
    p[t[1]] += step.v * half;
    return p;
  }

  // The place of the face's tag in the leaf's pairs, or -1 when the leaf does
  // not write a face there.
  int Tag(int face, int quarter) {
    if (!request_.boundaries) return -1;
    const std::int64_t outer = around_.across[face][quarter];
    if (outer == value_ || (outer > 0 && outer < value_)) return -1;
    const FacePair pair{value_, outer};
    const auto found = std::find(pairs_.begin(), pairs_.end(), pair);
    if (found != pairs_.end()) return static_cast<int>(found - pairs_.begin());
    pairs_.push_back(pair);
    return static_cast<int>(pairs_.size()) - 1;
  }

  // A square of the face from `low` with sides of `span` half steps, no
  // point on its edges but its corners.
  void Square(int face, FaceStep low, int span, int tag) {
    const PiecePoint a = At(face, low), b = At(face, {low.u + span, low.v}),
                     c = At(face, {low.u + span, low.v + span}),
                     d = At(face, {low.u, low.v + span});
    if (request_.kind == VolumeConforming::kMixed) return Pyramid({a, b, c, d}, tag);
    Tetrahedron(a, b, c, tag);
    Tetrahedron(a, c, d, tag);
  }

  // A face whose centre is a smaller leaf's corner: each quarter whose two
  // midpoints are points (always so where a smaller leaf lies across) is a
  // square of its own; the rest, void across, is a fan from the centre over
  // the stretches between points on its edges.
  void Split(int face) {
    const FaceStep corners[4] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    std::array<bool, 4> mid_after{};
    for (int k = 0; k < 4; ++k)
      mid_after[k] = around_.midpoint[EdgeOf(face, corners[k], corners[(k + 1) % 4])];
    const PiecePoint centre = At(face, {1, 1});
    for (int k = 0; k < 4; ++k) {
      const FaceStep c = corners[k], next = corners[(k + 1) % 4], before = corners[(k + 3) % 4];
      const int quarter = (c.u / 2) | (c.v / 2) << 1;
      const int tag = Tag(face, quarter);
      const bool mid_before = mid_after[(k + 3) % 4];
      if (mid_before && mid_after[k]) {
        Square(face, {c.u / 2, c.v / 2}, 1, tag);
        continue;
      }
      // The corner's stretches that no square covers: to the midpoint before
      // it, and on to the midpoint or the next corner after it.
      if (mid_before) Tetrahedron(centre, At(face, Middle(before, c)), At(face, c), tag);
      Tetrahedron(centre, At(face, c), At(face, mid_after[k] ? Middle(c, next) : next), tag);
    }
  }

  static FaceStep Middle(FaceStep a, FaceStep b) { return {(a.u + b.u) / 2, (a.v + b.v) / 2}; }

  // The face's ring of corners and midpoints, each stretch a triangle with
  // the face's centre.
  void Fan(int face) {
    const FaceStep corners[4] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    std::array<PiecePoint, 8> ring;
    int n = 0;
    for (int i = 0; i < 4; ++i) {
      const FaceStep from = corners[i], to = corners[(i + 1) % 4];
      ring[n++] = At(face, from);
      if (around_.midpoint[EdgeOf(face, from, to)])
        ring[n++] = At(face, {(from.u + to.u) / 2, (from.v + to.v) / 2});
    }
    const PiecePoint centre = At(face, {1, 1});
    const int tag = Tag(face, 0);
    for (int i = 0; i < n; ++i) Tetrahedron(centre, ring[i], ring[(i + 1) % n], tag);
  }

  PiecePoint InFile(PiecePoint p) const {
    if (request_.y_up) p[1] = 2 * request_.height - p[1];
    return p;
  }

  // The triangle (a, b, c) on the leaf's surface with the leaf's centre; the
  // triangle is face 3 of the tetrahedron, whichever way round it runs.
  void Tetrahedron(const PiecePoint& a, const PiecePoint& b, const PiecePoint& c, int tag) {
    VolumePiece piece;
    piece.shape = CellShape::kTetrahedron;
    piece.material = material_;
    piece.points[0] = InFile(a);
    piece.points[1] = InFile(b);
    piece.points[2] = InFile(c);
    piece.points[3] = InFile(centre_);
    if (Volume6(piece.points[0], piece.points[1], piece.points[2], piece.points[3]) < 0)
      std::swap(piece.points[1], piece.points[2]);
    piece.face_tags[3] = tag;
    pieces_.push_back(piece);
  }

  // The quadrilateral `base` (a ring) with the leaf's centre as apex; the
  // base is face 0.
  void Pyramid(const std::array<PiecePoint, 4>& base, int tag) {
    VolumePiece piece;
    piece.shape = CellShape::kPyramid;
    piece.material = material_;
    for (int i = 0; i < 4; ++i) piece.points[i] = InFile(base[i]);
    piece.points[4] = InFile(centre_);
    if (Volume6(piece.points[0], piece.points[1], piece.points[3], piece.points[4]) < 0)
      std::swap(piece.points[1], piece.points[3]);
    piece.face_tags[0] = tag;
    pieces_.push_back(piece);
  }

  // The whole leaf in VTK's order: the face of low y in the file first (the
  // scan's high y with rows flipped), so that the volume stays positive.
  void Hexahedron() {
    const std::int64_t s = 2 * leaf_.Side();
    const std::int64_t x0 = first_[0], y0 = first_[1], z0 = first_[2];
    const std::int64_t low_y = request_.y_up ? y0 + s : y0, high_y = request_.y_up ? y0 : y0 + s;
    VolumePiece piece;
    piece.shape = CellShape::kHexahedron;
    piece.material = material_;
    const PiecePoint corners[8] = {{x0, low_y, z0},          {x0 + s, low_y, z0},
                                   {x0 + s, high_y, z0},     {x0, high_y, z0},
                                   {x0, low_y, z0 + s},      {x0 + s, low_y, z0 + s},
                                   {x0 + s, high_y, z0 + s}, {x0, high_y, z0 + s}};
    for (int i = 0; i < 8; ++i) piece.points[i] = InFile(corners[i]);
    // With rows flipped the scan's low-y face is the file's high-y one.
    for (int face = 0; face < 6; ++face) {
      const int in_file = request_.y_up && FaceAxis(face) == 1 ? face ^ 1 : face;
      piece.face_tags[in_file] = Tag(face, 0);
    }
    pieces_.push_back(piece);
  }

  const Orthant<3>& leaf_;
  std::int64_t value_;
  int material_;
  const LeafSurroundings& around_;
  const LeafCutRequest& request_;
  std::vector<VolumePiece>& pieces_;
  std::vector<FacePair>& pairs_;
  PiecePoint first_{};
  PiecePoint centre_{};
};

}  // namespace

void CutVolumeLeaf(const Orthant<3>& leaf, std::int64_t value, int material,
                   const LeafSurroundings& around, const LeafCutRequest& request,
                   std::vector<VolumePiece>& pieces, std::vector<FacePair>& pairs) {
  pieces.clear();
  pairs.clear();
  LeafCutter(leaf, value, material, around, request, pieces, pairs).Cut();
}

}  // namespace quadmesh
