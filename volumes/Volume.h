#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/VoxelSource.h"

namespace quadmesh {
class MappedFile;
}

namespace quadmesh::volumes {

// The layout of a raw volume file, which says nothing of itself: width x
// height x depth voxels of one type, x fastest, then y, then z, no header.
struct RawLayout {
  VoxelSource::Size size{};
  VoxelKind kind = VoxelKind::kLabel8;
};

// Reads "WxHxD:TYPE" (the command's --raw), TYPE one of u8 u16le u16be u32le
// u32be i16le i16be: "256x256x128:u16le". Throws VolumeError saying what is
// wrong with the text.
RawLayout ParseRawLayout(std::string_view text);

// Volumes decoded into memory of their own are refused above this many bytes
// (and whenever the machine says it has not that much memory free).
inline constexpr std::uint64_t kMaxDecodedVolumeBytes = std::uint64_t{1} << 38;

struct VolumeOptions {
  // Set: the file is raw voxels of this layout, whatever its name says.
  std::optional<RawLayout> raw;
  // The largest volume decoded into memory (mapped ones take no memory); the
  // fuzz targets lower it.
  std::uint64_t max_decoded_bytes = kMaxDecodedVolumeBytes;
};

// A volume read from its files: its voxels, either where they lie in the
// mapped file or in one decoded copy, which the Volume owns (copies of it
// share them), and what its header says of its placement.
class Volume {
 public:
  using Triple = std::array<double, 3>;

  Volume(std::shared_ptr<const void> owner, VoxelSource voxels, std::string description)
      : owner_(std::move(owner)), voxels_(voxels), description_(std::move(description)) {}

  // Valid while this Volume (or a copy) lives.
  const VoxelSource& Voxels() const { return voxels_; }

  // A voxel's size along x, y and z, as the header gives it (a negative value
  // is an axis that runs backwards); none when the header has none.
  const std::optional<Triple>& Spacing() const { return spacing_; }
  // The header's origin as written: for NRRD ("space origin"), MetaImage
  // ("Offset") and NIfTI (the qform's or sform's offset) that is the centre of
  // voxel (0, 0, 0), not its corner; none when the header has none.
  const std::optional<Triple>& Origin() const { return origin_; }

  // One line for the user: "NRRD, 64 x 64 x 32, uint16, gzip".
  const std::string& Description() const { return description_; }

  // Whether a mapped file was changed or cut short since it was mapped: voxels
  // read from it may be wrong (those past a cut read as 0). Never for a copy.
  bool SourceChanged() const;

  void SetPlacement(std::optional<Triple> spacing, std::optional<Triple> origin) {
    spacing_ = spacing;
    origin_ = origin;
  }
  void SetMappedFile(std::shared_ptr<const MappedFile> file) { mapped_ = std::move(file); }

 private:
  std::shared_ptr<const void> owner_;
  std::shared_ptr<const MappedFile> mapped_;
  VoxelSource voxels_;
  std::string description_;
  std::optional<Triple> spacing_;
  std::optional<Triple> origin_;
};

// Reads the volume at `path`:
// - with options.raw, raw voxels of that layout (mapped);
// - a folder: its picture files as slices, sorted by the number in their names;
// - a path with a printf number ("slices/%04d.png"): the slices numbered from
//   0 (or 1 when there is no 0) up to the first missing number;
// - a file: by its name (.npy, .nrrd, .nhdr, .mha, .mhd, .nii, .nii.gz, .tif,
//   .tiff), else by its first bytes: NumPy, NRRD, MetaImage, NIfTI-1 or a
//   multi-page TIFF. docs/volumes.md tells what is read of each.
// Throws VolumeError naming the file and the fault; a size that does not fit
// the file, or that the machine cannot hold, is refused before any voxel
// memory is taken.
Volume LoadVolume(const std::string& path, const VolumeOptions& options = {});

// Whether `path` is a volume rather than a picture: a folder, a printf
// pattern, a volume format's name or first bytes, or a TIFF of more than one
// page all of one size (a single page is a picture). A path that cannot be
// read is no volume (the picture reader then says why); a raw file is a
// volume only by the caller's word (VolumeOptions::raw).
bool IsVolumeInput(const std::string& path);

}  // namespace quadmesh::volumes
