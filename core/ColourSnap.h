#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "pictures/TColor.h"

namespace quadmesh {

// A pixel whose colour is near no listed colour: the error names it.
class EUnmatchedPixel : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Snaps every non-black pixel to the nearest of a few listed colours within
// that colour's tolerance (the distance in RGB, each channel 0..255), so that
// anti-aliased edges and JPEG noise join their phase before the quadtree
// merges blocks: the scan then sees the material's colour. Black stays black
// (empty). A pixel near no listed colour is an error, or black when asked.
// The answers for recent colours are kept, so a picture of a few colours
// costs one comparison a pixel.
class ColourSnap {
 public:
  struct Target {
    pictures::TColor colour;  // as listed
    double tolerance;
    pictures::TColor written;  // the material's colour, which the pixel becomes
  };

  // `source`: the table's name, for messages.
  ColourSnap(std::vector<Target> targets, bool unmatched_void, std::string source)
      : targets_(std::move(targets)), unmatched_void_(unmatched_void), source_(std::move(source)) {
    cache_.fill({kEmpty, 0});
  }

  pictures::TColor Map(pictures::TColor colour, std::int32_t x, std::int32_t y) const {
    if (colour == pictures::clBlack) return colour;
    Cached& cached = cache_[Slot(colour)];
    if (cached.colour != static_cast<std::uint32_t>(colour)) {
      cached = {static_cast<std::uint32_t>(colour), Nearest(colour)};
    }
    if (cached.written < 0) Unmatched(colour, x, y);
    return cached.written;
  }

 private:
  struct Cached {
    std::uint32_t colour;
    pictures::TColor written;  // -1: near no listed colour
  };
  static constexpr std::uint32_t kEmpty = ~std::uint32_t{0};
  static constexpr std::size_t kCacheSize = 4096;

  static std::size_t Slot(pictures::TColor colour) {
    return (static_cast<std::uint32_t>(colour) * 0x9E3779B1u >> 20) & (kCacheSize - 1);
  }

  static double SquaredDistance(pictures::TColor a, pictures::TColor b) {
    double sum = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const double d = ((a >> shift) & 0xFF) - ((b >> shift) & 0xFF);
      sum += d * d;
    }
    return sum;
  }

  // The written colour of the nearest target within its tolerance (the first
  // listed of equally near ones); -1 for none. Black when unmatched is void.
  pictures::TColor Nearest(pictures::TColor colour) const {
    pictures::TColor best = -1;
    double best_distance = 0;
    for (const Target& target : targets_) {
      const double d = SquaredDistance(colour, target.colour);
      if (d <= target.tolerance * target.tolerance && (best < 0 || d < best_distance)) {
        best = target.written;
        best_distance = d;
      }
    }
    return best < 0 && unmatched_void_ ? pictures::clBlack : best;
  }

  [[noreturn]] void Unmatched(pictures::TColor colour, std::int32_t x, std::int32_t y) const {
    char text[160];
    std::snprintf(text, sizeof text,
                  "Pixel (%d, %d) of colour #%02X%02X%02X matches no material of ", x, y,
                  colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    throw EUnmatchedPixel(text + source_ + " (--unmatched void leaves such pixels empty)");
  }

  std::vector<Target> targets_;
  bool unmatched_void_;
  std::string source_;
  mutable std::array<Cached, kCacheSize> cache_;
};

}  // namespace quadmesh
