/*
 * Builds a Volume from a header's StoredLayout and the bytes holding its data. VoxelBytes sizes
 * the voxels with an overflow check. Raw data is then viewed in place inside the source bytes, and
 * the Volume is given their owner and mapping. Compressed data is checked against deflate's
 * largest ratio, given fresh memory by AllocateVoxels and inflated into it. ViewOf picks the byte
 * steps for either axis order, and MakeVolume adds spacing and origin last.
 */
#include "volumes/StoredVolume.h"

#include <algorithm>
#include <bit>
#include <new>

#include "platform/AvailableMemory.h"
#include "platform/MappedFile.h"
#include "volumes/Inflater.h"
#include "volumes/Sizes.h"
#include "volumes/VolumeError.h"

namespace quadmesh::volumes {
namespace {

constexpr bool kBigEndianMachine = std::endian::native == std::endian::big;

VoxelSource ViewOf(const std::uint8_t* first, const StoredLayout& layout) {
  // For z-fastest data with 2-byte voxels and size 10 x 20 x 30, the steps for x, y and z are
  // 2*30*20 = 1200, 60 and 2 bytes.
  if (!layout.z_fastest) return VoxelSource::Packed(first, layout.size, layout.kind);
  const std::ptrdiff_t bytes = VoxelSource::BytesOf(layout.kind);
  const std::ptrdiff_t depth = layout.size[2];
  const std::ptrdiff_t height = layout.size[1];
  return VoxelSource(first, {bytes * depth * height, bytes * depth, bytes}, layout.size,
                     layout.kind);
}

std::string Describe(const StoredLayout& layout, const std::string& encoding) {
  return layout.format + ", " + SizeText(layout.size) + ", " + layout.type + ", " + encoding;
}

[[noreturn]] void TooShort(const StoredLayout& layout, const std::string& name, std::uint64_t held,
                           std::uint64_t needed) {
  throw VolumeError(name + ": the data holds " + std::to_string(held) + " bytes; the header's " +
                    SizeText(layout.size) + " " + layout.type + " voxels need " +
                    std::to_string(needed));
}

Volume RawVolume(const StoredLayout& layout, const SourceBytes& data, std::uint64_t needed) {
  const std::uint64_t size = data.bytes.size();
  std::uint64_t start = layout.data_offset;
  // For data at the end, a 1000-byte file whose voxels need 800 bytes starts at 200. A shorter
  // file starts at 0 and fails the check below.
  if (layout.data_at_end) start = size >= needed ? size - needed : 0;
  const std::uint64_t held = start <= size ? size - start : 0;
  if (held < needed) TooShort(layout, data.name, held, needed);
  // No copy is made: the view points into data.bytes, and the volume is given data.owner and the
  // mapping.
  Volume volume(data.owner, ViewOf(data.bytes.data() + start, layout), Describe(layout, "raw"));
  volume.SetMappedFile(data.mapped);
  return volume;
}

Volume InflatedVolume(const StoredLayout& layout, const SourceBytes& data, std::uint64_t needed,
                      const VolumeOptions& options) {
  if (layout.compressed_offset > data.bytes.size()) TooShort(layout, data.name, 0, needed);
  const auto compressed = data.bytes.subspan(layout.compressed_offset);
  // The gzip magic 1F 8B names the stream gzip; anything else is described as zlib.
  const bool gzip = compressed.size() >= 2 && compressed[0] == 0x1F && compressed[1] == 0x8B;
  const std::string encoding = gzip ? "gzip" : "zlib";
  // (Parsers keep data_offset below kSizeLimit: the sum cannot wrap.)
  if (layout.data_offset + needed > MostInflatedBytes(compressed.size()))
    throw VolumeError(data.name + ": " + std::to_string(compressed.size()) + " bytes of " +
                      encoding + " data cannot hold the header's " + SizeText(layout.size) + " " +
                      layout.type + " voxels (" + std::to_string(needed) + " bytes)");
  // This is reached only when data_offset plus needed fits in MostInflatedBytes. 1000 compressed
  // bytes allow 1,033,024, so 64 x 64 x 64 uint16 voxels (524,288 bytes) pass, while 256 x 256 x
  // 256 (33,554,432 bytes) are refused before this allocation.
  std::shared_ptr<std::uint8_t[]> voxels = AllocateVoxels(needed, options, data.name);
  Inflater inflater(compressed);
  // data_offset counts inflated bytes before the voxels. They are skipped, then exactly needed
  // bytes must follow, or the inflater's error is reported.
  if (!inflater.Skip(layout.data_offset) || !inflater.ReadExactly({voxels.get(), needed}))
    throw VolumeError(data.name + ": " + inflater.Error() + " (the header's " +
                      SizeText(layout.size) + " " + layout.type + " voxels need " +
                      std::to_string(needed) + " bytes)");
  const std::uint8_t* first = voxels.get();
  return Volume(std::move(voxels), ViewOf(first, layout), Describe(layout, encoding));
}

}  // namespace

VoxelKind LabelKind(int bytes, bool is_signed, bool big_endian) {
  // Only multi-byte kinds are swapped, and only when the stored order differs from the machine's:
  // u16be on a little-endian machine gives kLabel16Swapped. Widths other than 1 and 2 give a
  // 32-bit kind.
  const bool swapped = big_endian != kBigEndianMachine && bytes > 1;
  if (bytes == 1) return VoxelKind::kLabel8;
  if (bytes == 2 && is_signed)
    return swapped ? VoxelKind::kSignedLabel16Swapped : VoxelKind::kSignedLabel16;
  if (bytes == 2) return swapped ? VoxelKind::kLabel16Swapped : VoxelKind::kLabel16;
  return swapped ? VoxelKind::kLabel32Swapped : VoxelKind::kLabel32;
}

std::string SizeText(const VoxelSource::Size& size) {
  return std::to_string(size[0]) + " x " + std::to_string(size[1]) + " x " +
         std::to_string(size[2]);
}

std::uint64_t VoxelBytes(const VoxelSource::Size& size, VoxelKind kind, const std::string& name) {
  // Sides below 1 are refused before the casts, so a negative side cannot become a huge unsigned
  // factor.
  for (const std::int64_t side : size)
    if (side < 1)
      throw VolumeError(name + ": the volume is " + SizeText(size) + " voxels: every side must " +
                        "be at least 1");
  const auto bytes =
      CheckedProduct({static_cast<std::uint64_t>(size[0]), static_cast<std::uint64_t>(size[1]),
                      static_cast<std::uint64_t>(size[2]),
                      static_cast<std::uint64_t>(VoxelSource::BytesOf(kind))});
  if (!bytes)
    throw VolumeError(name + ": a volume of " + SizeText(size) + " voxels is too large to read");
  return *bytes;
}

std::shared_ptr<std::uint8_t[]> AllocateVoxels(std::uint64_t bytes, const VolumeOptions& options,
                                               const std::string& name) {
  const std::string wanted = std::to_string(bytes) + " bytes of voxels";
  // Two limits come before allocating: the caller's max_decoded_bytes, then the memory free now. A
  // failed new is still turned into a VolumeError.
  if (bytes > options.max_decoded_bytes)
    throw VolumeError(name + ": " + wanted + " is more than this program decodes (" +
                      std::to_string(options.max_decoded_bytes) + ")");
  if (bytes > AvailableMemoryBytes())
    throw VolumeError(name + ": " + wanted + " is more than the memory free now");
  try {
    return std::shared_ptr<std::uint8_t[]>(new std::uint8_t[bytes]);
  } catch (const std::bad_alloc&) {
    throw VolumeError(name + ": " + wanted + " could not be allocated");
  }
}

Volume MakeVolume(const StoredLayout& layout, const SourceBytes& data,
                  const VolumeOptions& options) {
  const std::uint64_t needed = VoxelBytes(layout.size, layout.kind, data.name);
  Volume volume = layout.encoding == Encoding::kRaw ? RawVolume(layout, data, needed)
                                                    : InflatedVolume(layout, data, needed, options);
  volume.SetPlacement(layout.spacing, layout.origin);
  return volume;
}

Volume PackedVolume(std::shared_ptr<const void> owner, const std::uint8_t* voxels,
                    const StoredLayout& layout, const std::string& encoding) {
  return Volume(std::move(owner), VoxelSource::Packed(voxels, layout.size, layout.kind),
                Describe(layout, encoding));
}

}  // namespace quadmesh::volumes
