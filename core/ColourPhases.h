#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/Colour.h"
#include "core/Lab.h"
#include "core/Materials.h"
#include "core/PhaseClustering.h"

namespace quadmesh {

// How many pixels of the picture take each colour, coarsely: RGB cut into
// cubes of 8 x 8 x 8 colours, each cube keeping its pixels and the sum of
// their colours (so a flat colour keeps its exact mean). Black (void) is only
// counted. 1 MiB, however many colours the picture has.
class ColourHistogram {
 public:
  ColourHistogram() : bins_(kBins) {}

  void Add(Colour colour) {
    if (colour <= kVoid) {
      black_ += colour == kVoid;
      return;
    }
    const auto c = static_cast<std::uint32_t>(colour);
    Bin& bin = bins_[(c >> 3 & 0x1F) | (c >> 6 & 0x3E0) | (c >> 9 & 0x7C00)];
    ++bin.pixels;
    bin.red += c & 0xFF;
    bin.green += c >> 8 & 0xFF;
    bin.blue += c >> 16 & 0xFF;
  }

  struct Bin {
    std::int64_t pixels = 0;
    std::int64_t red = 0, green = 0, blue = 0;
  };
  const std::vector<Bin>& Bins() const { return bins_; }
  std::int64_t BlackPixels() const { return black_; }

 private:
  static constexpr std::size_t kBins = 32 * 32 * 32;
  std::vector<Bin> bins_;
  std::int64_t black_ = 0;
};

// A colour picture's phases: its colours clustered into a few groups in
// CIELAB (core/PhaseClustering.h), numbered 1..n by ascending lightness
// (L* of the cluster's centre) and each written in its mean colour, so
// that every pixel of a phase reads as one colour and the quadtree merges
// across what were blended edges. CIELAB finds the phases as the eye tells
// them apart; a pixel then takes the phase whose mean colour is nearest to
// its own in RGB, where a drawing program mixes an edge's colours: a mix of
// two phases goes to the side that covered more of the pixel. Black stays black (void); in a
// picture that has black pixels (drawn on black, the empty background) black is one more centre
// that never moves, so the mixes of a phase and the background go to the nearer of the two, void
// included.
//
// A pixel's phase is found once a distinct colour and kept in a table of a
// byte a 24-bit colour (16 MiB, its pages touched only for the colours
// seen), so the scan pays one load a pixel.
class ColourPhases {
 public:
  // At most `count` phases (fewer when the picture has fewer colours);
  // `count` is 1..kMostPhases.
  static ColourPhases Of(const ColourHistogram& histogram, int count);

  static constexpr int kMostPhases = 64;

  int Count() const { return static_cast<int>(written_.size()); }
  // Phase 1..Count(): the colour its pixels are read as (their mean), and
  // their number as the histogram's cubes of colours were given to the phases.
  Colour ColourOf(int phase) const { return written_[phase - 1]; }
  std::int64_t PixelsOf(int phase) const { return pixels_[phase - 1]; }

  // The colour a pixel of this colour is read as: its phase's.
  Colour Map(Colour colour) const {
    const int phase = PhaseOf(colour);
    return phase == 0 ? kVoid : written_[phase - 1];
  }
  // The phase 1..Count() of a colour, 0 for black and what goes with it;
  // looked up once a colour.
  int PhaseOf(Colour colour) const {
    if (colour <= kVoid) return 0;
    std::uint8_t& phase = phase_of_[static_cast<std::uint32_t>(colour) & 0xFFFFFF];
    if (phase == 0) phase = static_cast<std::uint8_t>(Nearest(means_, Channels(colour)));
    return phase == kVoidPhase ? 0 : phase;
  }

  // The phases as a material table: number i, written colour, named by it.
  std::vector<MaterialEntry> Listing() const;

 private:
  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };

  static constexpr std::uint8_t kVoidPhase = 0xFF;  // in phase_of_: the colour goes to void

  ColourPhases();
  // The phase 1..Count() whose centre is nearest, or kVoidPhase when black
  // (the origin, in CIELAB as in RGB) is nearer and a centre.
  int Nearest(const std::vector<std::array<double, 3>>& centres,
              const std::array<double, 3>& at) const;
  static std::array<double, 3> Channels(Colour colour) {
    return {static_cast<double>(colour & 0xFF), static_cast<double>(colour >> 8 & 0xFF),
            static_cast<double>(colour >> 16 & 0xFF)};
  }

  LabOfRgb lab_;
  std::vector<std::array<double, 3>> means_;  // by phase: its pixels' mean red, green, blue
  bool black_centre_ = false;                 // black, void, is a centre too
  std::vector<Colour> written_;
  std::vector<std::int64_t> pixels_;
  std::unique_ptr<std::uint8_t[], Free> phase_of_;  // 0: not looked up yet
};

}  // namespace quadmesh
