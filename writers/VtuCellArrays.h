#pragma once

#include <array>

#include "core/Colour.h"
#include "core/MaterialProperties.h"
#include "core/MeshFileOptions.h"
#include "writers/AppendedArray.h"

namespace quadmesh::writers {

// One cell array of a .vtu: its DataArray's name, type and components, when a
// file has it, and how a cell's value comes about. A new cell array is one
// entry of kVtuCellArrays.
struct VtuCellArray {
  const char* name;
  const char* type;  // as the DataArray element gives it ("UInt8", "Int32")
  int components;
  bool (*present)(const MeshFileOptions& options);
  // The value of an area cell of `colour`.
  void (*put_cell)(AppendedArray& array, Colour colour, const MeshFileOptions& options);
  // The value of a boundary line of tag `tag` (its place in MeshFileOptions::boundaries).
  void (*put_line)(AppendedArray& array, int tag, const MeshFileOptions& options);
};

// In the file's order. The first a file has is its active scalars, what a
// viewer shows: the colours, else the materials, else the boundary tags.
// With the picture's sides told apart, "side" numbers the side a line lies on.
// The materials' properties (--property-arrays) come last, named by their keys.
extern const std::array<VtuCellArray, 5 + kPropertyCount> kVtuCellArrays;

}  // namespace quadmesh::writers
