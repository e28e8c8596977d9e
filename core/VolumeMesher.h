#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/BorderNaming.h"
#include "core/Defeature.h"
#include "core/Mesher.h"
#include "core/Orthant.h"
#include "core/VolumeLeafCut.h"
#include "core/VolumePiece.h"
#include "core/VolumeSink.h"
#include "core/VolumeTable.h"
#include "core/VoxelSource.h"

// The octree mesher: a volume (a label volume or an RGB one) to hexahedra.
//
// The volume lies at the corner of the smallest cube of side 2^k (k >= 1)
// that holds it, the rest of the cube void. The cube is split into its eight
// octants down to single voxels; eight octants of one and the same non-void
// value merge (core/OrthantScan.h, the picture's quadtree rule for D = 3).
// Every leaf of a non-void value is one hexahedron; voxel (i, j, k) is the
// cell [i, i+1] x [j, j+1] x [k, k+1].
//
// Materials: a label volume's labels are its materials, each with its own
// number (label 7 is material 7, up to 2^32 - 1) named by its decimal; an RGB
// volume's non-black colours are numbered 1..n in ascending 0x00BBGGRR order,
// as a picture's colours are (core/Materials.h), and named "#RRGGBB". 0 (or
// black) is void. With a material table, its materials (core/VolumeTable.h).
//
// Events go to a VolumeSink: Begin with the header (cells and each material's
// cells counted by a walk before it), each distinct cell corner once as a
// point (in half voxels, before the first cell that uses it), each cell as a
// hexahedron with its points in VTK's order, then End. With boundaries, each
// cell's boundary faces follow it (core/BoundaryFaces.h: quadrilaterals on
// the cell's faces, their tags in the header, counted by the same walk as the
// cells; a face's corner no cell has is a point of its own). With a balance
// or boundaries, a first walk indexes the leaves (core/VolumeRefinement.h).
// With a conforming cut (request.conforming) the tree is balanced across edges
// at least and each leaf is cut into tetrahedra (or kept a hexahedron and cut
// into pyramids and tetrahedra where a point lies on its surface) whose faces
// match across every shared face (core/ConformingVolume.h); its boundary faces
// are whole faces of those cells, and the points are in half voxels.
// Memory: the volume is read where it lies; beyond it only the corners a
// later cell may still share, the materials, and with a balance or
// boundaries the leaves of side 2 and more and the blocks split (8 bytes
// each, and the hash set's slots) are held, never a list of the mesh's cells
// or points.
namespace quadmesh {

// How far the tree is balanced: no leaf touches one less than half its side
// across a face (kFaces), also across an edge (kEdges), also at a corner
// (kCorners).
enum class VolumeBalance : std::uint8_t { kNone, kFaces, kEdges, kCorners };

// A further division of one leaf's conforming cut (every piece into
// hexahedra, say): it replaces the pieces in place, each new piece with its
// points in the cut's units (half voxels, in the file's axes) made
// 2^divided_extra_bits times finer (VolumeRequest), a positive volume, and on each face the face
// tag of the piece's face it lies on (-1 inside the leaf). The tags it is given are places in the
// leaf's own list of pairs, which it only carries over. Points it adds on the leaf's surface must
// be the same for both leaves that share the face.
using PieceDivision = std::function<void(std::vector<VolumePiece>&)>;

// What a caller asks of one volume mesh.
struct VolumeRequest {
  // No cell larger than 2^largest_level voxels a side (--max-cell); 0 keeps
  // every voxel a cell of its own.
  int largest_level = kMaxLevel;
  // Rows flipped (--y-up): a point's y is the volume's height less its row
  // boundary, so that the first row lies on top; cells keep a positive volume.
  bool y_up = false;
  // Where the mesh lies in physical units: passed on in the header.
  std::array<double, 3> spacing{1, 1, 1};
  std::array<double, 3> origin{0, 0, 0};
  // 2:1 balance of the leaves (--balance).
  VolumeBalance balance = VolumeBalance::kNone;
  // Boundary faces between materials, and with void or the box's sides
  // (--boundaries[=void|sides]); none: no faces.
  std::optional<BorderNaming> boundaries{};
  // A material table (--materials=FILE): the voxels become the numbers of
  // its materials before blocks merge, and the materials are its own.
  const VolumeTable* table = nullptr;
  // A conforming cut of the leaves (--conforming tet|mixed), which balances
  // them across edges at least; kNone: each leaf one hexahedron.
  VolumeConforming conforming = VolumeConforming::kNone;
  // With a conforming cut: each leaf's pieces divided further before they are
  // numbered; none sends them as cut.
  PieceDivision divide_pieces{};
  // How many bits finer than the cut's half voxels the division's points
  // count (core/HexSplit.h: kHexSplitExtraBits); the header says the sum.
  int divided_extra_bits = 0;
  // The values clustered into this many phases (1..64), read as the phase
  // numbers 1..n (core/ValuePhases.h for labels, core/ColourPhases.h for
  // RGB): a volume of a byte a voxel is made of them. 0: the values as they are.
  int phases = 0;
  // Regions smaller than this filled with what surrounds them (after the
  // phases): a volume of 4 bytes a voxel is made of the filled values.
  DefeatureRequest defeature{};
};

// What one volume mesh came to.
struct VolumeSummary {
  std::int64_t voxels_visited = 0;  // the cube's voxels, read by the writing walk
  std::int64_t cells = 0;           // cells sent to the sink
  std::int64_t points = 0;          // distinct corners sent to the sink
  std::int64_t faces = 0;           // boundary faces sent to the sink
  int materials = 0;
  int boundary_tags = 0;
  // The tetrahedra of a conforming cut, and their smallest and largest
  // dihedral angle in degrees (in physical units).
  std::int64_t tetrahedra = 0;
  double smallest_dihedral = 0;
  double largest_dihedral = 0;
  // The hexahedra of a conforming division, and their smallest and largest
  // scaled Jacobian (core/CellQuality.h, in physical units).
  std::int64_t hexahedra = 0;
  double smallest_scaled_jacobian = 0;
  double largest_scaled_jacobian = 0;
  int phases = 0;  // with VolumeRequest::phases: the phases found
  DefeatureSummary defeatured;
};

// The smallest k >= 1 with a cube of side 2^k that holds the volume; 0 when
// none does (an empty volume, or one larger than 65536 along an axis).
int CubeExponentFor(const VoxelSource& voxels);

// Meshes the volume as the request asks, each event to `sink`; touches no
// file. Progress runs over every walk of the cube as one total of voxel visits
// (MeshProgress, as Mesh() reports it), a balance counted as one walk more,
// and may throw to stop the mesher.
// Throws std::invalid_argument for a request that cannot hold (an empty or too
// large volume, a largest level out of 0..16) and std::runtime_error for a
// voxel no material can be (a negative signed label) or, with boundaries,
// more pairs of neighbouring regions than FaceTags::kMaxTags; with a table,
// EUnmatchedLabel or EUnmatchedPixel (both std::runtime_error) for a voxel it
// does not take, before Begin.
VolumeSummary MeshVolume(const VoxelSource& voxels, const VolumeRequest& request, VolumeSink& sink,
                         const MeshProgress& progress = {});

}  // namespace quadmesh
