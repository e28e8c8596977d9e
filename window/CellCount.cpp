#include "window/CellCount.h"

#include "core/Scan.h"
#include "forms/Application.h"

namespace quadmesh {

std::int64_t CountCells(const forms::TBitmap& picture, int k) {
  // A big picture takes seconds to count: keep the window (or the console) alive.
  return quadmesh::CountCells(quadmesh::SquareView(picture, k),
                              [](std::int64_t) { forms::Application->ProcessMessagesIfDue(); });
}

}  // namespace quadmesh
