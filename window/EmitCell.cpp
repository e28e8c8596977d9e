/*
 * Turns a block given by its bottom-right pixel and side into the cell's corner coordinates, sends
 * it to the sink that the innermost live CellsGoTo set, and counts four points a cell. CellsGoTo
 * restores the previous sink when it ends, so scopes nest.
 */
#include "window/EmitCell.h"

#include <cassert>

#include "window/Unit1.h"

std::int64_t PointCount = 0;

namespace {
quadmesh::CellSink* cell_sink = nullptr;
}  // namespace

void EmitCell(std::int32_t x, std::int32_t y, std::int32_t c) {
  // Corners lie on pixel edges: pixel x = 7 with c = 4 spans x0 = 4 to x1 = 8.
  const std::int64_t x0 = std::int64_t{x} + 1 - c;
  const std::int64_t x1 = std::int64_t{x} + 1;
  const std::int64_t y0 = std::int64_t{y} + 1 - c;
  const std::int64_t y1 = std::int64_t{y} + 1;
  assert(cell_sink != nullptr && "cells go to the export's file");
  // The cell is of one colour: its bottom-right pixel tells which.
  cell_sink->AddCell(x0, y0, x1, y1, Form1->Image1->Canvas().Pixel(x, y));
  PointCount += 4;
}

CellsGoTo::CellsGoTo(quadmesh::CellSink& sink) : previous_(cell_sink) { cell_sink = &sink; }

CellsGoTo::~CellsGoTo() { cell_sink = previous_; }
