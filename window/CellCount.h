#pragma once

#include <cstdint>

#include "forms/PictureNames.h"

namespace quadmesh {

// The number of cells an export of this picture (square, side 2^k) writes,
// found without drawing or writing anything, so a streamed file's POINTS line
// can be written before its points.
std::int64_t CountCells(const forms::TBitmap& picture, int k);

}  // namespace quadmesh
