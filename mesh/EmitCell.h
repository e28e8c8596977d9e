#pragma once

#include <cstdint>

// The number of mesh points written in this export; also the index the next
// cell's first point gets.
extern std::int64_t PointCount;

// Writes the block of side c whose bottom-right pixel is (x, y) as one
// quadrilateral cell: four point lines into Memo2, one connectivity line into Memo3.
void EmitCell(std::int32_t x, std::int32_t y, std::int32_t c);
