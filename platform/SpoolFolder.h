#pragma once

#include <string>

namespace quadmesh {

// The folder for the temporary files that hold parts of an output while it is
// written: beside the output when it is a plain file (the same disk the output
// needs room on), else $TMPDIR or /tmp ("-", a device, a FIFO).
std::string SpoolFolderFor(const std::string& output);

}  // namespace quadmesh
