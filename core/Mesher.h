#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/ColourCensus.h"
#include "core/MeshRequest.h"
#include "core/MeshSink.h"
#include "core/PixelSource.h"

namespace quadmesh {

// What one mesh came to.
struct MeshSummary {
  std::int64_t pixels_visited = 0;  // the square's pixels, read by the writing walk
  std::int64_t cells = 0;           // cells, or cut pieces, sent to the sink
  std::int64_t boundary_segments = 0;
  int boundary_tags = 0;
  std::string note;  // what the summary line adds: angles, boundary lines
  // With the picture's colours numbered as materials: set when most of them
  // lie in scattered single pixels, as anti-aliasing leaves them.
  std::optional<ScatteredColours> scattered_colours;
  int phases = 0;               // with MeshRequest::phases: the phases found
  DefeatureSummary defeatured;  // with MeshRequest::defeature: the regions filled
};

// Progress over every walk of the picture: `done` of `total` pixel visits,
// never going backwards. Called every few thousand pixels; it may throw to
// stop the mesher.
using MeshProgress = std::function<void(std::int64_t done, std::int64_t total)>;

// The smallest k >= 1 with a square of side 2^k that holds the picture; 0 when
// none does (empty, or larger than 65536 a side).
int SquareExponentFor(const PixelSource& pixels);

// Meshes the picture: its region quadtree, refined, with materials and
// boundaries as `request` asks (normalised here), each event to `sink`. Touches
// no file. With phases, the picture's colours are read as their phases'; with
// defeature, small regions are filled first into an array of the picture's
// size (4 bytes a pixel) that the walks then read. Throws std::runtime_error for what the picture
// cannot give (a pixel no table colour matches, too many materials for boundaries, a label above
// 16777215) and std::invalid_argument for a request that cannot hold (phases
// with a table, or of a label picture).
MeshSummary Mesh(const PixelSource& pixels, const MeshRequest& request, MeshSink& sink,
                 const MeshProgress& progress = {});

}  // namespace quadmesh
