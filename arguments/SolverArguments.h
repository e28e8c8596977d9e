#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "arguments/ExportArguments.h"

namespace quadmesh {

// The options of materials, physical size and the solvers' formats:
// --materials, --boundaries, --binary, --elements FAMILY, --pixel-size S,
// --origin X,Y.
//
// Reads the option at words[i] (and its value) if it is one of them; returns
// nothing when it is not, else the complaint (empty when fine).
std::optional<std::string> TakeSolverOption(const std::vector<std::string>& words, std::size_t& i,
                                            ExportArguments& a);

// Once the format is settled: a complaint about an option that needs another
// one, empty when fine. (What the format holds is CheckFormatHolds's.)
std::string CheckSolverOptions(const ExportArguments& a);

// Once the picture is read, the mesh lying in the square of side
// 2^side_exponent pixels: a complaint about a placement (--pixel-size,
// --origin) whose coordinates the format cannot write (beyond the largest
// finite number, or distinct corners that would run together), empty when fine.
std::string CheckPlacement(const ExportArguments& a, int side_exponent);

// The --help lines of these options.
std::string SolverOptionsHelp();

}  // namespace quadmesh
