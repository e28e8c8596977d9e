#pragma once

#include "core/Colour.h"

namespace test_support {

// Colours pictures are painted with, as the commands see them (0x00BBGGRR).
// Spelled out rather than taken from the form layer, so a wrong value there shows.
inline constexpr quadmesh::Colour kBlack = 0x000000;
inline constexpr quadmesh::Colour kWhite = 0xFFFFFF;
inline constexpr quadmesh::Colour kRed = 0x0000FF;
inline constexpr quadmesh::Colour kGreen = 0x00FF00;
inline constexpr quadmesh::Colour kBlue = 0xFF0000;

}  // namespace test_support
