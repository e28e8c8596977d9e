#pragma once

#include <optional>
#include <string>
#include <vector>

#include "arguments/ExportArguments.h"

namespace quadmesh {

// Reads --phases, --defeature or --defeature-void at words[i] (and its
// value, advancing i): none when the word is none of them, else the
// complaint, empty when fine.
std::optional<std::string> TakePhaseOption(const std::vector<std::string>& words, std::size_t& i,
                                           ExportArguments& a);

// The combinations refused once the whole command line is read; empty when fine.
std::string CheckPhaseOptions(const ExportArguments& a);

// The --help lines of those options.
extern const char* const kPhaseUsage;

}  // namespace quadmesh
