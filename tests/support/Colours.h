#pragma once

#include "codecs/TColor.h"

namespace test_support {

// Colours pictures are painted with, as the commands see them (0x00BBGGRR).
// Spelled out rather than taken from the form layer, so a wrong value there shows.
inline constexpr forms::TColor kBlack = 0x000000;
inline constexpr forms::TColor kWhite = 0xFFFFFF;
inline constexpr forms::TColor kRed = 0x0000FF;
inline constexpr forms::TColor kGreen = 0x00FF00;
inline constexpr forms::TColor kBlue = 0xFF0000;

}  // namespace test_support
