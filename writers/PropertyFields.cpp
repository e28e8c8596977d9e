#include "writers/PropertyFields.h"

#include "writers/PlacedText.h"

namespace quadmesh::writers {

std::vector<PropertyField> PropertyFields(const std::vector<NumberedProperties>& materials) {
  std::vector<PropertyField> fields;
  for (Property p : kProperties) {
    PropertyField field{KeyOf(p), {}};
    for (const NumberedProperties& material : materials) {
      if (!material.properties->Has(p)) continue;
      char value[kPlacedRoom];
      field.pairs.push_back(std::to_string(material.id) + " " +
                            std::string(value, PutNumber(value, material.properties->Of(p))));
    }
    if (!field.pairs.empty()) fields.push_back(std::move(field));
  }
  return fields;
}

std::vector<PropertyField> PropertyFields(const Materials* materials) {
  if (materials == nullptr) return {};
  std::vector<NumberedProperties> numbered;
  for (int m = 0; m < materials->Count(); ++m)
    numbered.push_back({materials->IdAt(m), &materials->PropertiesAt(m)});
  return PropertyFields(numbered);
}

}  // namespace quadmesh::writers
