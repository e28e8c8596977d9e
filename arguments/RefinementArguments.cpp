/*
 * Parses the mesh-refinement options --max-cell, --balance and --conforming into a MeshRefinement
 * and a VolumeBalance. Each TakeRefinementOption call takes one option at words[i] and advances i
 * when its value sits in the next word. One --balance sets the picture balance and the volume
 * balance side by side. Face and edge balance are raised with std::max rather than assigned, so
 * later options do not undo an earlier, stronger choice.
 */
#include "arguments/RefinementArguments.h"

#include <algorithm>

#include "core/Orthant.h"

namespace quadmesh {

const char* const kRefinementUsage =
    "  --max-cell N        no cell larger than N x N pixels (N a power of two, 1 to\n"
    "                      65536): a larger block is written as its N x N blocks\n"
    "  --balance [face|edge|corner]\n"
    "                      split blocks until two cells that share an edge (with\n"
    "                      'corner' also a corner) differ in side by at most 2x;\n"
    "                      each piece keeps its colour. In a volume: cells that\n"
    "                      share a face (the default), also an edge, also a corner\n"
    "  --conforming KIND   no point of the mesh in the middle of a cell's edge, as\n"
    "                      finite-element solvers need (implies --balance and\n"
    "                      --shared-points): tri, triangles only; quad,\n"
    "                      quadrilaterals only (each block cut in 4 to 16, by\n"
    "                      templates); mixed, blocks with no neighbour's corner on\n"
    "                      their edges stay quadrilaterals, the others become\n"
    "                      triangles\n";

namespace {

bool Named(const std::string& word, const std::string& name) {
  return word == name || word.rfind(name + "=", 0) == 0;
}

// The value after "--name=" or in the next word; none when missing.
std::optional<std::string> Value(const std::vector<std::string>& words, std::size_t& i,
                                 const std::string& name) {
  if (words[i].size() > name.size()) return words[i].substr(name.size() + 1);
  if (i + 1 == words.size()) return std::nullopt;
  return words[++i];
}

// The exponent of a power of two from 1 to 65536 written in decimal.
std::optional<int> PowerOfTwo(const std::string& text) {
  // Five digits at most keep std::stol from overflowing and the value below 100000; leading zeros
  // pass, so "0064" is read as 64.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const long value = std::stol(text);
  // The exponent is returned, so "64" gives 6; "0" and "48" match no 2^k and are refused.
  for (int k = 0; k <= kMaxLevel; ++k)
    if (value == (1L << k)) return k;
  return std::nullopt;
}

// --balance [face|edge|corner]: in a picture a face of a cell is its edge, so
// face and edge are one; in a volume plain --balance is across faces.
std::string TakeBalance(const std::vector<std::string>& words, std::size_t& i, MeshRefinement& r,
                        VolumeBalance& volume) {
  std::string kind = "face";
  // With "--balance=KIND" any text is the kind, and an unknown one is an error. A separate next
  // word is taken only if it is corner, edge or face; otherwise plain --balance means face and
  // that word is left for the caller.
  if (words[i].size() > std::string("--balance").size())
    kind = words[i].substr(std::string("--balance=").size());
  else if (i + 1 < words.size() &&
           (words[i + 1] == "corner" || words[i + 1] == "edge" || words[i + 1] == "face"))
    kind = words[++i];
  if (kind == "face" || kind == "edge") {
    // std::max keeps whichever value comes later in each enumeration, so a plain --balance after a
    // stronger setting does not lower it; corner instead sets both outright.
    r.balance = std::max(r.balance, quadmesh::BalanceKind::kEdges);
    volume = std::max(volume, kind == "face" ? VolumeBalance::kFaces : VolumeBalance::kEdges);
  } else if (kind == "corner") {
    r.balance = quadmesh::BalanceKind::kCorners;
    volume = VolumeBalance::kCorners;
  } else {
    return "unknown balance '" + kind + "' for '--balance' (face, edge or corner)";
  }
  return {};
}

}  // namespace

std::optional<std::string> TakeRefinementOption(const std::vector<std::string>& words,
                                                std::size_t& i, MeshRefinement& r,
                                                VolumeBalance& volume_balance) {
  const std::string& word = words[i];
  if (Named(word, "--max-cell")) {
    const auto value = Value(words, i, "--max-cell");
    if (!value) return "option '--max-cell' needs a value (1, 2, 4, ... 65536)";
    const auto level = PowerOfTwo(*value);
    if (!level)
      return "the largest cell must be a power of two from 1 to 65536, not '" + *value + "'";
    // The exponent, not the side, is stored: --max-cell 256 stores 8.
    r.largest_level = *level;
    return std::string();
  }
  // Matches the same words Named would; TakeBalance then reads the value itself, since its value
  // is optional.
  if (word == "--balance" || word.rfind("--balance=", 0) == 0)
    return TakeBalance(words, i, r, volume_balance);
  if (Named(word, "--conforming")) {
    const auto value = Value(words, i, "--conforming");
    if (!value) return "option '--conforming' needs a value (tri, quad or mixed)";
    if (*value == "tri")
      r.conforming = quadmesh::ConformingKind::kTriangles;
    else if (*value == "quad")
      r.conforming = quadmesh::ConformingKind::kQuads;
    else if (*value == "mixed")
      r.conforming = quadmesh::ConformingKind::kMixed;
    else
      return "unknown kind '" + *value + "' for '--conforming' (tri, quad or mixed)";
    // Conforming needs at least edge balance, so balance is raised here while any stronger balance
    // already set stays.
    r.balance = std::max(r.balance, quadmesh::BalanceKind::kEdges);
    return std::string();
  }
  // Not one of these options: the caller tries its other parsers on the word.
  return std::nullopt;
}

}  // namespace quadmesh
