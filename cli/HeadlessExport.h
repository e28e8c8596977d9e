#pragma once

#include "arguments/ExportArguments.h"
#include "cli/ConsoleView.h"

namespace quadmesh {

enum ExitStatus { kWritten = 0, kRefused = 1, kFailed = 2 };

// The export without a window: reads the picture, scans its quadtree, streams
// the cells to the mesh file (and the preview), and commits the files together.
// Messages go to stderr through the console view; the number of pixels
// visited is printed once the files are committed.
int RunExport(const ExportArguments& arguments, ConsoleView& view);

}  // namespace quadmesh
