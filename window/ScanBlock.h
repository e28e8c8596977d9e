#pragma once

#include <cstdint>

#include "forms/PictureNames.h"

// The number of single pixels visited in this export.
extern std::int64_t LeafCount;

// Classifies the square block of side 2^L whose bottom-right pixel is (x, y):
// returns its colour when the whole block is of one non-black colour, the pixel's
// value for a single pixel, and -1 for a mixed or black block. Draws the preview
// on Image2 (six times enlarged) and writes the cells of blocks that cannot merge.
forms::TColor ScanBlock(std::int32_t x, std::int32_t y, std::int32_t L);
