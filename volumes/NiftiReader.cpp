// NIfTI-1 single files (.nii) and their gzip streams (.nii.gz): a 348-byte
// binary header in the writer's byte order (told by its first field, 348),
// then from vox_offset on the voxels, x fastest. Read: dim, datatype, pixdim
// (spacing), vox_offset, and the qform's (or else the sform's) offset as the
// origin. Our own reader of the few fields we need: the reference library
// would bring its own zlib handling, file naming rules and a scaled float
// view of labels that we cannot use.
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "volumes/Inflater.h"
#include "volumes/Sizes.h"
#include "volumes/VolumeError.h"
#include "volumes/VolumeFormats.h"

namespace quadmesh::volumes {
namespace {

constexpr std::size_t kHeaderSize = 348;
constexpr std::int32_t kNifti2HeaderSize = 540;

// Offsets of the fields read, in bytes from the header's start.
constexpr std::size_t kDimAt = 40;         // int16 dim[8]: dim[0] axes, dim[1..7] sizes
constexpr std::size_t kDatatypeAt = 70;    // int16
constexpr std::size_t kPixdimAt = 76;      // float pixdim[8]: pixdim[1..3] voxel size
constexpr std::size_t kVoxOffsetAt = 108;  // float: where the voxels start
constexpr std::size_t kQformCodeAt = 252;  // int16
constexpr std::size_t kSformCodeAt = 254;  // int16
constexpr std::size_t kQoffsetAt = 268;    // float qoffset_x, _y, _z
constexpr std::size_t kSrowAt = 280;       // float srow_x[4], srow_y[4], srow_z[4]
constexpr std::size_t kMagicAt = 344;      // "n+1\0" one file, "ni1\0" a .hdr/.img pair

struct NiftiType {
  std::int16_t code;
  int bytes;
  bool is_signed;
  bool rgb;
  const char* shown;
};

constexpr NiftiType kTypes[] = {
    {2, 1, false, false, "uint8"},    {4, 2, true, false, "int16"},
    {512, 2, false, false, "uint16"}, {768, 4, false, false, "uint32"},
    {128, 3, false, true, "RGB"},
};

// The header's fields in the file's byte order.
class HeaderFields {
 public:
  HeaderFields(const std::uint8_t* header, bool swapped) : header_(header), swapped_(swapped) {}

  std::int16_t Int16(std::size_t at) const {
    std::uint16_t v;
    std::memcpy(&v, header_ + at, sizeof v);
    return static_cast<std::int16_t>(swapped_ ? __builtin_bswap16(v) : v);
  }
  float Float(std::size_t at) const {
    std::uint32_t v;
    std::memcpy(&v, header_ + at, sizeof v);
    return std::bit_cast<float>(swapped_ ? __builtin_bswap32(v) : v);
  }

 private:
  const std::uint8_t* header_;
  bool swapped_;
};

std::int32_t SizeField(const std::uint8_t* header) {
  std::int32_t size;
  std::memcpy(&size, header, sizeof size);
  return size;
}

// Whether the header is in the other byte order than the machine's; throws
// for what is no NIfTI-1 header.
bool Swapped(const std::uint8_t* header, const std::string& name) {
  const std::int32_t size = SizeField(header);
  const auto swapped =
      static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(size)));
  if (size == kNifti2HeaderSize || swapped == kNifti2HeaderSize)
    throw VolumeError(name + ": NIfTI-2 files are not read (only NIfTI-1)");
  if (size != static_cast<std::int32_t>(kHeaderSize) &&
      swapped != static_cast<std::int32_t>(kHeaderSize))
    throw VolumeError(name + ": not a NIfTI-1 file (its first field is not 348)");
  if (std::memcmp(header + kMagicAt, "ni1", 4) == 0)
    throw VolumeError(name + ": a NIfTI .hdr/.img pair is not read; save it as one .nii file");
  if (std::memcmp(header + kMagicAt, "n+1", 4) != 0)
    throw VolumeError(name + ": not a NIfTI-1 file (no \"n+1\" mark)");
  return size != static_cast<std::int32_t>(kHeaderSize);
}

const NiftiType& TypeOf(const HeaderFields& fields, const std::string& name) {
  const std::int16_t code = fields.Int16(kDatatypeAt);
  for (const NiftiType& type : kTypes)
    if (type.code == code) return type;
  throw VolumeError(name + ": NIfTI datatype " + std::to_string(code) +
                    " is not a label type this program reads (uint8 2, int16 4, uint16 512, "
                    "uint32 768, rgb24 128)");
}

VoxelSource::Size SizeOf(const HeaderFields& fields, const std::string& name) {
  const int axes = fields.Int16(kDimAt);
  if (axes < 1 || axes > 7)
    throw VolumeError(name + ": NIfTI dim[0] " + std::to_string(axes) + " is not 1 to 7 axes");
  VoxelSource::Size size{1, 1, 1};
  for (int axis = 1; axis <= axes; ++axis) {
    const std::int64_t extent = fields.Int16(kDimAt + 2 * axis);
    if (extent < 1)
      throw VolumeError(name + ": NIfTI dim[" + std::to_string(axis) + "] " +
                        std::to_string(extent) + " is not a size");
    if (axis <= 3) size[axis - 1] = extent;
    if (axis > 3 && extent != 1)
      throw VolumeError(name + ": the NIfTI file holds " + std::to_string(extent) +
                        " volumes along axis " + std::to_string(axis) + "; only one is read");
  }
  return size;
}

std::optional<Volume::Triple> FiniteTriple(const HeaderFields& fields, std::size_t first,
                                           std::size_t step) {
  Volume::Triple values{};
  for (int i = 0; i < 3; ++i) {
    values[i] = fields.Float(first + i * step);
    if (!std::isfinite(values[i])) return std::nullopt;
  }
  return values;
}

StoredLayout LayoutOf(const std::uint8_t* header, const std::string& name) {
  const bool swapped = Swapped(header, name);
  const HeaderFields fields(header, swapped);
  const NiftiType& type = TypeOf(fields, name);
  StoredLayout layout;
  layout.format = "NIfTI-1";
  layout.size = SizeOf(fields, name);
  layout.type = type.shown;
  const bool big_endian = (std::endian::native == std::endian::big) != swapped;
  layout.kind = type.rgb ? VoxelKind::kRgb : LabelKind(type.bytes, type.is_signed, big_endian);
  const float offset = fields.Float(kVoxOffsetAt);
  if (!(offset >= 0) || offset >= 1e15f || offset != std::floor(offset))
    throw VolumeError(name + ": NIfTI vox_offset " + std::to_string(offset) +
                      " is not a byte offset");
  // Files written with vox_offset 0 still hold the 4-byte extension flag.
  layout.data_offset = std::max<std::uint64_t>(static_cast<std::uint64_t>(offset), kHeaderSize + 4);
  layout.spacing = FiniteTriple(fields, kPixdimAt + 4, 4);
  if (fields.Int16(kQformCodeAt) > 0)
    layout.origin = FiniteTriple(fields, kQoffsetAt, 4);
  else if (fields.Int16(kSformCodeAt) > 0)
    layout.origin = FiniteTriple(fields, kSrowAt + 12, 16);
  return layout;
}

bool IsGzip(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
}

}  // namespace

// A NIfTI-1 header's size field (in either byte order) and mark; inside a
// gzip stream, its first bytes are inflated to see them.
bool LooksLikeNifti(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, kHeaderSize> header{};
  if (IsGzip(bytes)) {
    if (!Inflater(bytes).ReadExactly(header)) return false;
  } else if (bytes.size() >= kHeaderSize) {
    std::memcpy(header.data(), bytes.data(), kHeaderSize);
  } else {
    return false;
  }
  const std::int32_t size = SizeField(header.data());
  return (size == static_cast<std::int32_t>(kHeaderSize) ||
          __builtin_bswap32(static_cast<std::uint32_t>(size)) == kHeaderSize) &&
         header[kMagicAt] == 'n' && (header[kMagicAt + 1] == '+' || header[kMagicAt + 1] == 'i') &&
         header[kMagicAt + 2] == '1';
}

Volume DecodeNifti(const SourceBytes& file, const DataFileOpener&, const VolumeOptions& options) {
  std::array<std::uint8_t, kHeaderSize> header{};
  const bool gzip = IsGzip(file.bytes);
  if (gzip) {
    Inflater inflater(file.bytes);
    if (!inflater.ReadExactly(header))
      throw VolumeError(file.name + ": the NIfTI header is cut short (" + inflater.Error() + ")");
  } else if (file.bytes.size() >= kHeaderSize) {
    std::memcpy(header.data(), file.bytes.data(), kHeaderSize);
  } else {
    throw VolumeError(file.name + ": the NIfTI header is cut short (" +
                      std::to_string(file.bytes.size()) + " of 348 bytes)");
  }
  StoredLayout layout = LayoutOf(header.data(), file.name);
  if (gzip) layout.encoding = Encoding::kCompressed;  // data_offset counts inflated bytes
  return MakeVolume(layout, file, options);
}

}  // namespace quadmesh::volumes
