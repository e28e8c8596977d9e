#pragma once

#include <cstdint>

#include "core/CellSink.h"

// The number of mesh points written in this export: four a cell, since the
// window's file never shares points (that is the command's --shared-points);
// also the index the next cell's first point gets.
extern std::int64_t PointCount;

// Writes the block of side c whose bottom-right pixel is (x, y) as one
// quadrilateral cell to the export's cell sink: the mesh file being written.
void EmitCell(std::int32_t x, std::int32_t y, std::int32_t c);

// Sends EmitCell's cells to `sink` while it lives.
class CellsGoTo {
 public:
  explicit CellsGoTo(quadmesh::CellSink& sink);
  ~CellsGoTo();
  CellsGoTo(const CellsGoTo&) = delete;
  CellsGoTo& operator=(const CellsGoTo&) = delete;

 private:
  quadmesh::CellSink* previous_;
};
