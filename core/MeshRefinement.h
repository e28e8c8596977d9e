#pragma once

#include "core/Balance.h"
#include "core/ConformingCut.h"
#include "core/Orthant.h"

namespace quadmesh {

// What the command line asks of the mesh beyond the plain quadtree: a largest
// cell, 2:1 balance, cells cut so that no point hangs on an edge.
struct MeshRefinement {
  int largest_level = kMaxLevel;  // --max-cell 2^largest_level
  quadmesh::BalanceKind balance = quadmesh::BalanceKind::kNone;
  quadmesh::ConformingKind conforming = quadmesh::ConformingKind::kNone;
};

}  // namespace quadmesh
