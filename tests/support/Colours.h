#pragma once

#include "pictures/TColor.h"

namespace test_support {

// Colours pictures are painted with, as the commands see them (0x00BBGGRR).
// Spelled out rather than taken from the form layer, so a wrong value there shows.
inline constexpr quadmesh::pictures::TColor kBlack = 0x000000;
inline constexpr quadmesh::pictures::TColor kWhite = 0xFFFFFF;
inline constexpr quadmesh::pictures::TColor kRed = 0x0000FF;
inline constexpr quadmesh::pictures::TColor kGreen = 0x00FF00;
inline constexpr quadmesh::pictures::TColor kBlue = 0xFF0000;

}  // namespace test_support
