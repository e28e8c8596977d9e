#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/MeshRefinement.h"
#include "core/VolumeMesher.h"

namespace quadmesh {

// Reads the refinement option at words[i] (and its value, advancing i): none
// when the word is not one of them, else the complaint, empty when fine.
std::optional<std::string> TakeRefinementOption(const std::vector<std::string>& words,
                                                std::size_t& i, MeshRefinement& refinement,
                                                VolumeBalance& volume_balance);

// The --help lines of those options.
extern const char* const kRefinementUsage;

}  // namespace quadmesh
