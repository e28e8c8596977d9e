#pragma once

#include <string>

#include "core/BoundaryTags.h"

namespace quadmesh::writers {

// The names the VTK files give the values of their boundary arrays, as field
// data: each tag's name with its "boundary" value (its place + 1) and, with the
// picture's sides told apart, "left", "right", "top" and "bottom" with their
// "side" values 1 to 4 (all four, so that a script finds each name whatever
// the picture touches).
template <class OnName>
void ForEachFieldName(const BoundaryTags& tags, OnName&& on_name) {
  for (int tag = 0; tag < tags.Count(); ++tag) on_name(tags.NameAt(tag), tag + 1);
  if (!tags.NamedSides()) return;
  for (int side = 1; side <= BoundaryTags::kSideCount; ++side)
    on_name(BoundaryTags::SideName(side), side);
}

// How many names ForEachFieldName gives.
inline int FieldNameCount(const BoundaryTags& tags) {
  return tags.Count() + (tags.NamedSides() ? BoundaryTags::kSideCount : 0);
}

}  // namespace quadmesh::writers
