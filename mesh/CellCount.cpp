#include "mesh/CellCount.h"

#include "forms/Application.h"
#include "quadtree/Scan.h"

namespace quadmesh {

std::int64_t CountCells(const forms::TBitmap& picture, int k) {
  // A big picture takes seconds to count: keep the window (or the console) alive.
  return quadtree::CountCells(quadtree::SquareView(picture, k),
                              [](std::int64_t) { forms::Application->ProcessMessagesIfDue(); });
}

}  // namespace quadmesh
