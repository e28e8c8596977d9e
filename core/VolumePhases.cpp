/*
 * Turns a volume into what the octree mesher reads: each voxel's phase number, or its own value
 * without phases, with small regions optionally filled. PhaseReading scans the whole volume in its
 * constructor to cluster the colours or values into phases, then answers voxel by voxel.
 * CleanVolume either passes that reading to Defeatured and views the 4-byte result, or writes one
 * byte per voxel and views that. The returned voxels view points into the CleanedVolume's own
 * vectors.
 */
#include "core/VolumePhases.h"

#include <bit>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "core/ColourName.h"
#include "core/ColourPhases.h"
#include "core/ValuePhases.h"

namespace quadmesh {
namespace {

// x runs fastest, then y, then z, so voxel (x, y, z) lands at x + sx * (y + sy * z) in
// CleanVolume's buffers.
template <class Visit>
void EachVoxel(const VoxelSource::Size& size, const Visit& visit) {
  for (std::int64_t z = 0; z < size[2]; ++z)
    for (std::int64_t y = 0; y < size[1]; ++y)
      for (std::int64_t x = 0; x < size[0]; ++x) visit(x, y, z);
}

// Both the phase scan and the per-voxel read use this, so a negative label fails with its position
// either way.
[[noreturn]] void Negative(std::int64_t x, std::int64_t y, std::int64_t z) {
  throw std::runtime_error("The voxel at (" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                           std::to_string(z) +
                           ") holds a negative label: labels are 0 (void) or above");
}

// "mean-1234.5": a label phase's name, its values' mean.
std::string MeanName(double mean) {
  char text[48];
  // %.6g keeps six significant digits: a mean of 1234.5678 is named "mean-1234.57".
  std::snprintf(text, sizeof text, "mean-%.6g", mean);
  return text;
}

// A voxel as the mesh is to see it: its phase's number, or its value.
class PhaseReading {
 public:
  PhaseReading(const VoxelSource& voxels, int phases) : voxels_(voxels) {
    // Without phases nothing is scanned, and operator() returns each value as it is.
    if (phases == 0) return;
    if (phases < 0 || phases > ColourPhases::kMostPhases)
      throw std::invalid_argument("a volume's phases must be 1 to 64");
    if (voxels.IsRgb()) {
      ColourHistogram histogram;
      EachVoxel(voxels.Extent(), [&](std::int64_t x, std::int64_t y, std::int64_t z) {
        histogram.Add(static_cast<Colour>(voxels.At(x, y, z)));
      });
      colours_.emplace(ColourPhases::Of(histogram, phases));
    } else {
      // ValuePhases::Of gets this walker rather than the values and calls it with its own add
      // function.
      const auto visit = [&](const auto& add) {
        EachVoxel(voxels.Extent(), [&](std::int64_t x, std::int64_t y, std::int64_t z) {
          const std::int64_t value = voxels.At(x, y, z);
          if (value < 0) Negative(x, y, z);
          add(value);
        });
      };
      values_.emplace(ValuePhases::Of(visit, phases));
    }
  }

  bool Phased() const { return colours_ || values_; }

  std::uint32_t operator()(std::int64_t x, std::int64_t y, std::int64_t z) const {
    const std::int64_t value = voxels_.At(x, y, z);
    if (value < 0) Negative(x, y, z);
    if (colours_) return static_cast<std::uint32_t>(colours_->PhaseOf(static_cast<Colour>(value)));
    if (values_) return static_cast<std::uint32_t>(values_->PhaseOf(value));
    return static_cast<std::uint32_t>(value);
  }

  // Phases are named 1..Count in order, so phase i's name is at i - 1.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    if (colours_)
      for (int phase = 1; phase <= colours_->Count(); ++phase)
        names.push_back(WebColourName(static_cast<std::uint32_t>(colours_->ColourOf(phase))));
    if (values_)
      for (int phase = 1; phase <= values_->Count(); ++phase)
        names.push_back(MeanName(values_->MeanOf(phase)));
    return names;
  }

 private:
  const VoxelSource& voxels_;
  std::optional<ColourPhases> colours_;
  std::optional<ValuePhases> values_;
};

}  // namespace

CleanedVolume CleanVolume(const VoxelSource& voxels, int phases,
                          const DefeatureRequest& defeature) {
  CleanedVolume cleaned;
  const VoxelSource::Size& size = voxels.Extent();
  const PhaseReading reading(voxels, phases);
  cleaned.names = reading.Names();
  // A smallest region of 1 voxel or less takes the byte path below.
  if (defeature.smallest > 1) {
    cleaned.filled = Defeatured(reading, size, defeature, cleaned.defeatured);
    // A colour r | g << 8 | b << 16 in 4 little-endian bytes is read as RGB.
    static_assert(std::endian::native == std::endian::little);
    // Phase numbers are labels even for an RGB volume; only unphased colours stay RGB.
    const bool colours = voxels.IsRgb() && !reading.Phased();
    // Strides are in bytes in EachVoxel's order: a 3 x 2 x 2 volume gives 4, 12 and 24.
    cleaned.voxels = VoxelSource(cleaned.filled.data(), {4, 4 * size[0], 4 * size[0] * size[1]},
                                 size, colours ? VoxelKind::kRgb : VoxelKind::kLabel32);
    return cleaned;
  }
  cleaned.phase_numbers.resize(static_cast<std::size_t>(size[0] * size[1] * size[2]));
  std::size_t i = 0;
  EachVoxel(size, [&](std::int64_t x, std::int64_t y, std::int64_t z) {
    // Phase numbers are at most 64, so they fit in the byte.
    cleaned.phase_numbers[i++] = static_cast<std::uint8_t>(reading(x, y, z));
  });
  cleaned.voxels = VoxelSource::Packed(cleaned.phase_numbers.data(), size, VoxelKind::kLabel8);
  return cleaned;
}

}  // namespace quadmesh
