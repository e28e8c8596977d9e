#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/QualityTally.h"

namespace quadmesh {

// A mesh's quality figures as text: one row a material and cell kind, in the
// tally's order, each material by its name in `names`.
using MaterialNames = std::map<std::int64_t, std::string>;

// The table the command prints, each line starting with `prefix`.
std::string QualityTable(const QualityTally& tally, const MaterialNames& names,
                         const std::string& prefix);

// CSV: a header row naming the columns, then the rows; figures with nine
// significant digits, empty where a kind has no such figure, "inf" for a
// flat cell's aspect ratio.
std::string QualityCsv(const QualityTally& tally, const MaterialNames& names);

// "triangle", "quad", "tetra", "hexahedron", "wedge", "pyramid".
const char* CellKindName(CellShape shape);

}  // namespace quadmesh
