#include "writers/PropertyFields.h"

#include "writers/PlacedText.h"

namespace quadmesh::writers {

std::vector<PropertyField> PropertyFields(const Materials* materials) {
  std::vector<PropertyField> fields;
  if (materials == nullptr) return fields;
  for (Property p : kProperties) {
    if (!materials->AnyHas(p)) continue;
    PropertyField field{KeyOf(p), {}};
    for (int m = 0; m < materials->Count(); ++m) {
      const MaterialProperties& properties = materials->PropertiesAt(m);
      if (!properties.Has(p)) continue;
      char value[kPlacedRoom];
      field.pairs.push_back(std::to_string(materials->IdAt(m)) + " " +
                            std::string(value, PutNumber(value, properties.Of(p))));
    }
    fields.push_back(std::move(field));
  }
  return fields;
}

}  // namespace quadmesh::writers
