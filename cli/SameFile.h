#pragma once

#include <optional>
#include <string>

#include "arguments/ExportArguments.h"

namespace quadmesh {

// The input, the output and the preview must be three files: a slip such as
// `quadmesh-export p.bmp p.bmp` would replace the picture by its own mesh. Two
// names of one plain file (the same device and inode, through links too; "-"
// stands for the standard input or output) are refused before anything is
// written, in cp's words: "'p.bmp' and 'p.bmp' are the same file".
std::optional<std::string> SameFileConflict(const ExportArguments& arguments);

}  // namespace quadmesh
