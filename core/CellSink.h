#pragma once

#include <cstdint>

#include "pictures/TColor.h"

namespace quadmesh {

// Where an export's cells go, in the order the scan finds them: the window's
// text boxes, or a mesh file streamed to its output.
class CellSink {
 public:
  virtual ~CellSink() = default;
  // A cell of one colour; its corners in the file's order are upper left
  // (x0, y0), upper right, lower right (x1, y1), lower left.
  virtual void AddCell(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                       pictures::TColor colour) = 0;
};

}  // namespace quadmesh
