#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/Colour.h"
#include "core/ColourIndex.h"

namespace quadmesh {

// A pixel whose colour is near no listed colour: the error names it, and the
// listed colour nearest to it whatever the tolerances, so that a message can
// say which tolerance would take it in.
class EUnmatchedPixel : public std::runtime_error {
 public:
  // `pixel`: "Pixel (x, y) of colour #RRGGBB matches no material of SOURCE", or
  // "Voxel (x, y, z) ..." for a volume's.
  EUnmatchedPixel(const std::string& pixel, const std::string& what, std::int32_t closest,
                  std::int32_t squared_distance)
      : std::runtime_error(what),
        pixel_(pixel),
        closest_(closest),
        squared_distance_(squared_distance) {}

  const std::string& Pixel() const { return pixel_; }
  // The nearest listed colour's place among the targets; -1 when none is listed.
  std::int32_t Closest() const { return closest_; }
  double Distance() const { return std::sqrt(static_cast<double>(squared_distance_)); }
  // The smallest whole tolerance at which that colour reaches the pixel.
  int ToleranceNeeded() const { return static_cast<int>(std::ceil(Distance())); }

 private:
  std::string pixel_;
  std::int32_t closest_;
  std::int32_t squared_distance_;
};

// Snaps every non-black pixel to the nearest of a few listed colours within
// that colour's tolerance (the distance in RGB, each channel 0..255), so that
// anti-aliased edges and JPEG noise join their phase before the quadtree
// merges blocks: the scan then sees the material's colour. Black stays black
// (empty). A pixel near no listed colour is an error, or black when asked.
// The answers for recent colours are kept, so a picture of a few colours
// costs one comparison a pixel; a new colour is looked up in a k-d tree of the
// listed colours, so a table of many colours costs about what a short one does.
class ColourSnap {
 public:
  struct Target {
    Colour colour;  // as listed
    double tolerance;
    Colour written;  // the material's colour, which the pixel becomes
  };

  // `source`: the table's name, for messages.
  ColourSnap(const std::vector<Target>& targets, bool unmatched_void, std::string source)
      : index_(ReachingColours(targets)),
        unmatched_void_(unmatched_void),
        source_(std::move(source)) {
    cache_.fill({kEmpty, 0});
  }

  Colour Map(Colour colour, std::int32_t x, std::int32_t y) const {
    const Colour written = Snapped(colour);
    if (written < 0) {
      char place[64];
      std::snprintf(place, sizeof place, "Pixel (%d, %d)", x, y);
      Unmatched(colour, place);
    }
    return written;
  }
  // The same for a volume's voxel, named by its three coordinates.
  Colour MapVoxel(Colour colour, std::int32_t x, std::int32_t y, std::int32_t z) const {
    const Colour written = Snapped(colour);
    if (written < 0) {
      char place[64];
      std::snprintf(place, sizeof place, "Voxel (%d, %d, %d)", x, y, z);
      Unmatched(colour, place);
    }
    return written;
  }

 private:
  struct Cached {
    std::uint32_t colour;
    Colour written;  // -1: near no listed colour
  };
  static constexpr std::uint32_t kEmpty = ~std::uint32_t{0};
  static constexpr std::size_t kCacheSize = 4096;

  static std::size_t Slot(Colour colour) {
    return (static_cast<std::uint32_t>(colour) * 0x9E3779B1u >> 20) & (kCacheSize - 1);
  }

  static std::vector<ReachingColour> ReachingColours(const std::vector<Target>& targets) {
    std::vector<ReachingColour> listed;
    listed.reserve(targets.size());
    for (const Target& target : targets)
      listed.push_back({target.colour, target.tolerance, target.written});
    return listed;
  }

  // The written colour of the nearest target within its tolerance (the first
  // listed of equally near ones); -1 for none. Black when unmatched is void.
  Colour Nearest(Colour colour) const {
    const Colour written = index_.Nearest(colour);
    return written < 0 && unmatched_void_ ? kVoid : written;
  }

  // The colour the pixel becomes: its material's, black, or -1 for none.
  Colour Snapped(Colour colour) const {
    if (colour == kVoid) return colour;
    Cached& cached = cache_[Slot(colour)];
    if (cached.colour != static_cast<std::uint32_t>(colour)) {
      cached = {static_cast<std::uint32_t>(colour), Nearest(colour)};
    }
    return cached.written;
  }

  // Only on the error path: the closest listed colour is searched here, once.
  [[noreturn]] void Unmatched(Colour colour, const char* place) const {
    char text[160];
    std::snprintf(text, sizeof text, "%s of colour #%02X%02X%02X matches no material of ", place,
                  colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    const std::string pixel = text + source_;
    const ColourIndex::Closest closest = index_.ClosestListed(colour);
    std::string what = pixel;
    if (closest.place >= 0) {
      std::snprintf(text, sizeof text, ": the nearest listed colour, #%02X%02X%02X, is %.1f away",
                    closest.colour & 0xFF, (closest.colour >> 8) & 0xFF,
                    (closest.colour >> 16) & 0xFF,
                    std::sqrt(static_cast<double>(closest.squared_distance)));
      what += text;
    }
    throw EUnmatchedPixel(pixel, what + " (--unmatched void leaves such pixels empty)",
                          closest.place, closest.squared_distance);
  }

  ColourIndex index_;
  bool unmatched_void_;
  std::string source_;
  mutable std::array<Cached, kCacheSize> cache_;
};

}  // namespace quadmesh
