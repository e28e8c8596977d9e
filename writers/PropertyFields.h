#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/MaterialProperties.h"
#include "core/Materials.h"

namespace quadmesh::writers {

// A property of the materials as the VTK files' field data: an array named by
// the property's key, of one (material number, value) pair a material that
// has it, in ascending order of the numbers. A material without it is left
// out, not given NaN, which VTK's legacy reader cannot read.
struct PropertyField {
  std::string_view name;
  std::vector<std::string> pairs;  // "7 2.5e+09": the number and the shortest text of the value
};

// A material as the fields see it: its number and its properties.
struct NumberedProperties {
  std::int64_t id;
  const MaterialProperties* properties;
};

// One field a property some material has, in the order of kProperties; none
// without materials or without properties. The materials come in ascending
// order of their numbers.
std::vector<PropertyField> PropertyFields(const std::vector<NumberedProperties>& materials);
std::vector<PropertyField> PropertyFields(const Materials* materials);

}  // namespace quadmesh::writers
