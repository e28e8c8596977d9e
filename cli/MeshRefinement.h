#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quadtree/Balance.h"
#include "quadtree/ConformingCut.h"

namespace quadmesh {

// What the command line asks of the mesh beyond the plain quadtree: a largest
// cell, 2:1 balance, cells cut so that no point hangs on an edge.
struct MeshRefinement {
  int largest_level = 16;  // --max-cell 2^largest_level
  quadtree::BalanceKind balance = quadtree::BalanceKind::kNone;
  quadtree::ConformingKind conforming = quadtree::ConformingKind::kNone;
};

// Reads the refinement option at words[i] (and its value, advancing i): none
// when the word is not one of them, else the complaint, empty when fine.
std::optional<std::string> TakeRefinementOption(const std::vector<std::string>& words,
                                                std::size_t& i, MeshRefinement& refinement);

// The --help lines of those options.
extern const char* const kRefinementUsage;

}  // namespace quadmesh
