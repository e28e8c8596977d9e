#pragma once

#include <cstdint>
#include <string>

namespace quadmesh {

// "#RRGGBB", a colour r | g << 8 | b << 16 as the web writes it: the name of
// a numbered colour's material. Written by hand: millions of names.
inline std::string WebColourName(std::uint32_t colour) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string name = "#RRGGBB";
  for (std::size_t channel = 0; channel < 3; ++channel) {
    const std::uint32_t value = (colour >> (8 * channel)) & 0xFF;
    name[1 + 2 * channel] = kDigits[value >> 4];
    name[2 + 2 * channel] = kDigits[value & 0xF];
  }
  return name;
}

}  // namespace quadmesh
