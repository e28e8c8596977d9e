#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/VoxelSource.h"
#include "volumes/Volume.h"

namespace quadmesh::volumes {

// A file's bytes as a reader sees them: where they lie, what keeps them alive
// (a mapping, or null where the caller keeps them), and the name messages use.
struct SourceBytes {
  std::span<const std::uint8_t> bytes;
  std::shared_ptr<const void> owner;
  std::string name;
  std::shared_ptr<const MappedFile> mapped{};  // set when the bytes are a mapping
};

// Opens a header's data file, named as the header names it (relative to the
// header's folder). The fuzz targets give one that refuses every name.
using DataFileOpener = std::function<SourceBytes(const std::string& name)>;

// How a header format stores its voxels.
enum class Encoding { kRaw, kCompressed };  // compressed: gzip or zlib

// What a volume header says: the voxels' size, type and byte order, where the
// data lies and how it is encoded, and the placement.
struct StoredLayout {
  std::string format;  // "NRRD", for the description
  VoxelSource::Size size{};
  VoxelKind kind = VoxelKind::kLabel8;
  std::string type;  // "uint16", for the description
  // z fastest, then y, then x (a Fortran-ordered array of shape (z, y, x));
  // otherwise x fastest.
  bool z_fastest = false;
  Encoding encoding = Encoding::kRaw;
  // The data file's name as the header gives it; empty when the data follows
  // the header in its own file.
  std::string data_file;
  // Where the data starts: in the data file (the header's file when attached)
  // for raw data; in the inflated stream for compressed data, which then
  // starts at compressed_offset.
  std::uint64_t data_offset = 0;
  std::uint64_t compressed_offset = 0;
  bool data_at_end = false;  // raw data: the file's last bytes, whatever precedes
  std::optional<Volume::Triple> spacing;
  std::optional<Volume::Triple> origin;
};

// The label kind of an integer `bytes` wide, stored in that byte order.
VoxelKind LabelKind(int bytes, bool is_signed, bool big_endian);

// The voxels' bytes: width x height x depth x bytes a voxel, checked for
// overflow (VolumeError naming `name` when it does not fit).
std::uint64_t VoxelBytes(const VoxelSource::Size& size, VoxelKind kind, const std::string& name);

// The volume `layout` describes, its data in `data` (the header's own file, or
// its data file): a view into the bytes for raw data, one inflated copy for
// compressed data. Checks the sizes against the bytes first.
Volume MakeVolume(const StoredLayout& layout, const SourceBytes& data,
                  const VolumeOptions& options);

// Memory for `bytes` bytes of decoded voxels, untouched until written (a lie
// costs only address space until the data runs out). VolumeError, naming
// `name`, above options.max_decoded_bytes or the memory the machine has free.
std::shared_ptr<std::uint8_t[]> AllocateVoxels(std::uint64_t bytes, const VolumeOptions& options,
                                               const std::string& name);

// "64 x 64 x 32"
std::string SizeText(const VoxelSource::Size& size);

// The volume over `voxels` (packed, x fastest), named for the description.
Volume PackedVolume(std::shared_ptr<const void> owner, const std::uint8_t* voxels,
                    const StoredLayout& layout, const std::string& encoding);

}  // namespace quadmesh::volumes
