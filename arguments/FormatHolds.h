#pragma once

#include <string>

#include "arguments/ExportArguments.h"

namespace quadmesh {

// Once the format is settled: a complaint about the first option asked for
// whose data the format cannot hold (its row of the format table says what it
// holds), empty when the file can hold them all. `compression_given`: the
// command line named a compression (zlib is the default either way).
std::string CheckFormatHolds(const ExportArguments& a, bool compression_given);

}  // namespace quadmesh
