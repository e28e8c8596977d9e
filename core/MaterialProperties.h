#pragma once

#include <array>
#include <cmath>
#include <limits>
#include <string_view>

namespace quadmesh {

// The physical properties a material table may give a material. Their units
// are the user's: the files carry the numbers as given.
enum class Property {
  kModulus,       // E: Young's modulus
  kPoisson,       // nu: Poisson's ratio
  kConductivity,  // k: thermal conductivity
  kDensity,       // rho: mass density
  kExpansion,     // alpha: thermal expansion coefficient
  kSpecificHeat,  // c: specific heat per unit mass
};

inline constexpr int kPropertyCount = 6;

// Each property's key, as the table writes it and the files name their
// arrays, in the order of Property.
inline constexpr std::array<std::string_view, kPropertyCount> kPropertyKeys = {"E",   "nu",    "k",
                                                                               "rho", "alpha", "c"};

inline constexpr std::array<Property, kPropertyCount> kProperties = {
    Property::kModulus, Property::kPoisson,   Property::kConductivity,
    Property::kDensity, Property::kExpansion, Property::kSpecificHeat};

inline std::string_view KeyOf(Property p) { return kPropertyKeys[static_cast<std::size_t>(p)]; }

// The properties one material has: NaN stands for one not given, so that the
// files that hold a value for every cell write it as it is.
class MaterialProperties {
 public:
  MaterialProperties() { values_.fill(std::numeric_limits<double>::quiet_NaN()); }

  bool Has(Property p) const { return !std::isnan(Of(p)); }
  double Of(Property p) const { return values_[static_cast<std::size_t>(p)]; }
  void Set(Property p, double value) { values_[static_cast<std::size_t>(p)] = value; }
  bool Any() const {
    for (Property p : kProperties)
      if (Has(p)) return true;
    return false;
  }
  // The same properties, with the same values.
  bool operator==(const MaterialProperties& other) const {
    for (Property p : kProperties)
      if (Has(p) != other.Has(p) || (Has(p) && Of(p) != other.Of(p))) return false;
    return true;
  }

 private:
  std::array<double, kPropertyCount> values_;
};

}  // namespace quadmesh
