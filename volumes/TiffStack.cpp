// Multi-page TIFF files as volumes: page k is slice k. Every page must be of
// one size and one kind: 8-, 16- or 32-bit unsigned grey (16-bit signed too)
// or 8-bit RGB, in strips or tiles, any compression libtiff reads. Samples
// are taken as stored (labels, not shades): a palette page gives its indices,
// MinIsWhite is not inverted. Decoded into one copy, in the machine's order.
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "volumes/Sizes.h"
#include "volumes/TiffPages.h"
#include "volumes/VolumeError.h"
#include "volumes/VolumeFormats.h"

namespace quadmesh::volumes {
namespace {

// libtiff refuses its own buffers (a strip, a tile) above this.
constexpr tmsize_t kMaxLibraryAllocation = tmsize_t{1} << 30;

// Compressed pages may claim a size far beyond their bytes. No codec libtiff
// reads packs a page much tighter than this many bytes for one of the file's
// (deflate stops near 1032), so a larger claim is refused before allocating.
constexpr std::uint64_t kMaxPackingRatio = std::uint64_t{1} << 15;

// The handle libtiff hands back to every callback: the file's bytes, the read position, and the
// first error libtiff reports.
struct TiffSource {
  std::span<const std::uint8_t> bytes;
  std::uint64_t position = 0;
  std::string message{};  // libtiff's first error
};

tmsize_t ReadProc(thandle_t handle, void* out, tmsize_t size) {
  auto* source = static_cast<TiffSource*>(handle);
  // The position may lie past the end after a seek. left is then 0 and the read returns 0 bytes,
  // which libtiff sees as a short read.
  const std::uint64_t left =
      source->bytes.size() - std::min<std::uint64_t>(source->position, source->bytes.size());
  const std::uint64_t count = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), left);
  if (count > 0) std::memcpy(out, source->bytes.data() + source->position, count);
  source->position += count;
  return static_cast<tmsize_t>(count);
}
// The file is opened read-only; any write reports failure with -1.
tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return -1; }
toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffSource*>(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = source->position;
  if (whence == SEEK_END) base = source->bytes.size();
  // SEEK_SET starts from 0. The position is not clamped: reads past the end simply return nothing.
  source->position = base + offset;
  return source->position;
}
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) { return static_cast<TiffSource*>(handle)->bytes.size(); }
// Mode "rm" opens read-only with memory mapping off, and MapProc reports no mapping either, so all
// reads go through ReadProc.
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

int OnError(TIFF*, void* user_data, const char* module, const char* format, va_list args) {
  auto* source = static_cast<TiffSource*>(user_data);
  // Only the first message is kept, its formatted text cut to 511 characters; later errors leave
  // it as it is.
  if (source->message.empty()) {
    std::array<char, 512> text{};
    std::vsnprintf(text.data(), text.size(), format, args);
    source->message = module != nullptr ? std::string(module) + ": " + text.data() : text.data();
  }
  return 1;
}
int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// One open TIFF over bytes in memory, closed when it goes.
class OpenTiff {
 public:
  explicit OpenTiff(std::span<const std::uint8_t> bytes) {
    source_.bytes = bytes;
    // The process-wide handlers are cleared so messages reach only the per-open handlers set
    // below.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    // If the options cannot be allocated, tiff_ stays null and callers see a null Get().
    if (options == nullptr) return;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxLibraryAllocation);
    // source_ is handed to libtiff by address. Copying is deleted below, so that address stays
    // valid while the TIFF is open.
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &source_);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, &source_);
    tiff_ = TIFFClientOpenExt("volume", "rm", &source_, ReadProc, WriteProc, SeekProc, CloseProc,
                              SizeProc, MapProc, UnmapProc, options);
    TIFFOpenOptionsFree(options);
  }
  ~OpenTiff() {
    if (tiff_ != nullptr) TIFFClose(tiff_);
  }
  OpenTiff(const OpenTiff&) = delete;
  OpenTiff& operator=(const OpenTiff&) = delete;

  TIFF* Get() const { return tiff_; }
  std::string Message(const char* fallback) const {
    return source_.message.empty() ? fallback : source_.message;
  }

 private:
  TiffSource source_;
  TIFF* tiff_ = nullptr;
};

// What one page holds.
struct PageShape {
  std::int64_t width = 0, height = 0;
  VoxelKind kind = VoxelKind::kLabel8;
  std::string type;
  // Equality ignores type, which ShapeOf derives from kind.
  bool operator==(const PageShape& other) const {
    return width == other.width && height == other.height && kind == other.kind;
  }
  std::string Text() const {
    return std::to_string(width) + " x " + std::to_string(height) + " " + type;
  }
};

template <typename T>
T Tag(TIFF* tiff, ttag_t tag, T fallback) {
  // TIFFGetFieldDefaulted writes through a varargs pointer, so T must be the type libtiff uses for
  // the tag (uint32_t for width, uint16_t for bits). A tag that is absent and has no default gives
  // fallback.
  T value = fallback;
  if (TIFFGetFieldDefaulted(tiff, tag, &value) == 0) return fallback;
  return value;
}

PageShape ShapeOf(TIFF* tiff, const std::string& name, int page) {
  PageShape shape;
  shape.width = Tag<std::uint32_t>(tiff, TIFFTAG_IMAGEWIDTH, 0);
  shape.height = Tag<std::uint32_t>(tiff, TIFFTAG_IMAGELENGTH, 0);
  // Absent tags take libtiff's defaults, or else these fallbacks: one unsigned sample, chunky,
  // min-is-black.
  const auto bits = Tag<std::uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  const auto samples = Tag<std::uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  const auto format = Tag<std::uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
  const auto planar = Tag<std::uint16_t>(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  const auto photometric = Tag<std::uint16_t>(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  const std::string where = name + ": TIFF page " + std::to_string(page + 1);
  if (shape.width < 1 || shape.height < 1) throw VolumeError(where + " has no size");
  const bool uint = format == SAMPLEFORMAT_UINT;
  const bool sint = format == SAMPLEFORMAT_INT;
  // Photometric is checked only for three samples: a one-sample page is taken as stored whatever
  // its photometric, palette included.
  if (samples == 1 && bits == 8 && uint) {
    shape.kind = VoxelKind::kLabel8, shape.type = "uint8";
  } else if (samples == 1 && bits == 16 && (uint || sint)) {
    shape.kind = uint ? VoxelKind::kLabel16 : VoxelKind::kSignedLabel16;
    shape.type = uint ? "uint16" : "int16";
  } else if (samples == 1 && bits == 32 && uint) {
    shape.kind = VoxelKind::kLabel32, shape.type = "uint32";
  } else if (samples == 3 && bits == 8 && uint && photometric == PHOTOMETRIC_RGB) {
    shape.kind = VoxelKind::kRgb, shape.type = "RGB";
  } else {
    throw VolumeError(where + " holds " + std::to_string(samples) + " sample(s) of " +
                      std::to_string(bits) + " bits (format " + std::to_string(format) +
                      "); a volume's pages are 8-, 16- or 32-bit unsigned grey, 16-bit signed "
                      "grey or 8-bit RGB");
  }
  // Separate planes matter only with several samples; one-sample pages pass whatever their planar
  // setting.
  if (samples > 1 && planar != PLANARCONFIG_CONTIG)
    throw VolumeError(where + " stores its colours in separate planes, which is not read");
  return shape;
}

// Copies a block (strip or tile) of `block_width` x `rows` samples, whose
// top-left is (left, top), into the slice, clipped to the page.
void CopyBlock(const std::uint8_t* block, std::int64_t block_width, std::int64_t rows,
               std::int64_t left, std::int64_t top, const PageShape& shape, std::uint8_t* slice) {
  const std::int64_t bytes = VoxelSource::BytesOf(shape.kind);
  // Edge blocks overhang the page: with a page 100 wide and 64-wide tiles, the tile at left 64
  // copies 36 samples a row. Rows past the page's bottom are skipped, and the block's row stride
  // stays block_width.
  const std::int64_t width = std::min(block_width, shape.width - left);
  for (std::int64_t row = 0; row < rows && top + row < shape.height; ++row)
    std::memcpy(slice + ((top + row) * shape.width + left) * bytes,
                block + row * block_width * bytes, static_cast<std::size_t>(width * bytes));
}

bool ReadStrips(TIFF* tiff, const PageShape& shape, std::uint8_t* slice) {
  // RowsPerStrip defaults to the page height (one strip) and is capped at it, since the tag may
  // hold a far larger value.
  const auto rows_per_strip = std::min<std::int64_t>(
      Tag<std::uint32_t>(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(shape.height)),
      shape.height);
  const tmsize_t strip_size = TIFFStripSize(tiff);
  if (strip_size <= 0 || rows_per_strip < 1) return false;
  std::vector<std::uint8_t> strip(static_cast<std::size_t>(strip_size));
  const std::int64_t bytes = VoxelSource::BytesOf(shape.kind);
  // With height 100 and 16 rows per strip, strips start at 0, 16, ..., 96 and the last holds 4
  // rows; wanted shrinks to match.
  for (std::int64_t top = 0; top < shape.height; top += rows_per_strip) {
    const std::int64_t rows = std::min(rows_per_strip, shape.height - top);
    const tmsize_t wanted = static_cast<tmsize_t>(rows * shape.width * bytes);
    // A strip whose rows need more than TIFFStripSize bytes cannot be decoded into the buffer, so
    // the page fails.
    if (wanted > strip_size) return false;
    const tmsize_t got = TIFFReadEncodedStrip(
        tiff, TIFFComputeStrip(tiff, static_cast<std::uint32_t>(top), 0), strip.data(), wanted);
    if (got != wanted) return false;
    CopyBlock(strip.data(), shape.width, rows, 0, top, shape, slice);
  }
  return true;
}

bool ReadTiles(TIFF* tiff, const PageShape& shape, std::uint8_t* slice) {
  const auto tile_width = Tag<std::uint32_t>(tiff, TIFFTAG_TILEWIDTH, 0);
  const auto tile_height = Tag<std::uint32_t>(tiff, TIFFTAG_TILELENGTH, 0);
  const tmsize_t tile_size = TIFFTileSize(tiff);
  // A tiled page missing either tile dimension, or with no tile size, fails.
  if (tile_width == 0 || tile_height == 0 || tile_size <= 0) return false;
  std::vector<std::uint8_t> tile(static_cast<std::size_t>(tile_size));
  for (std::int64_t top = 0; top < shape.height; top += tile_height)
    for (std::int64_t left = 0; left < shape.width; left += tile_width) {
      const ttile_t index = TIFFComputeTile(tiff, static_cast<std::uint32_t>(left),
                                            static_cast<std::uint32_t>(top), 0, 0);
      // Every tile must decode to its full size, edge tiles included; CopyBlock then clips what
      // overhangs.
      if (TIFFReadEncodedTile(tiff, index, tile.data(), tile_size) != tile_size) return false;
      CopyBlock(tile.data(), tile_width, tile_height, left, top, shape, slice);
    }
  return true;
}

}  // namespace

int TiffPageCount(std::span<const std::uint8_t> bytes, bool& same_size) {
  // same_size starts true and stays true for a single page.
  same_size = true;
  OpenTiff tiff(bytes);
  if (tiff.Get() == nullptr) return 0;
  const std::uint32_t width = Tag<std::uint32_t>(tiff.Get(), TIFFTAG_IMAGEWIDTH, 0);
  const std::uint32_t height = Tag<std::uint32_t>(tiff.Get(), TIFFTAG_IMAGELENGTH, 0);
  int pages = 1;
  // TIFFReadDirectory returns 0 both after the last page and on a directory it cannot read, so
  // pages counts those read before either.
  while (TIFFReadDirectory(tiff.Get()) != 0) {
    ++pages;
    same_size = same_size && Tag<std::uint32_t>(tiff.Get(), TIFFTAG_IMAGEWIDTH, 0) == width &&
                Tag<std::uint32_t>(tiff.Get(), TIFFTAG_IMAGELENGTH, 0) == height;
  }
  return pages;
}

bool LooksLikeTiff(std::span<const std::uint8_t> bytes) {
  static constexpr std::array<std::array<std::uint8_t, 4>, 4> kSignatures = {
      {{'I', 'I', 42, 0}, {'M', 'M', 0, 42}, {'I', 'I', 43, 0}, {'M', 'M', 0, 43}}};
  // The little- and big-endian signatures of classic TIFF (42) and BigTIFF (43).
  return bytes.size() >= 4 && std::any_of(kSignatures.begin(), kSignatures.end(), [&](auto& s) {
           return std::memcmp(bytes.data(), s.data(), 4) == 0;
         });
}

Volume DecodeTiffStack(const SourceBytes& file, const DataFileOpener&,
                       const VolumeOptions& options) {
  bool same_size = true;
  // Counting walks every directory of its own OpenTiff; the second open below starts again at page
  // 1 for decoding.
  const int pages = TiffPageCount(file.bytes, same_size);
  OpenTiff tiff(file.bytes);
  // The message comes from the second open, with a fallback when libtiff reported nothing.
  if (pages == 0 || tiff.Get() == nullptr)
    throw VolumeError(file.name + ": not a TIFF file libtiff reads (" +
                      tiff.Message("no valid header") + ")");
  const PageShape first = ShapeOf(tiff.Get(), file.name, 0);
  StoredLayout layout;
  layout.format = "TIFF";
  layout.size = {first.width, first.height, pages};
  layout.kind = first.kind;
  layout.type = first.type;
  const std::uint64_t needed = VoxelBytes(layout.size, layout.kind, file.name);
  // The file must hold at least needed / kMaxPackingRatio bytes. 67,108,864 bytes of voxels need
  // 2048, so a 1000-byte file is refused before allocating.
  if (needed / kMaxPackingRatio > file.bytes.size())
    throw VolumeError(file.name + ": " + std::to_string(file.bytes.size()) +
                      " bytes of TIFF cannot hold " + std::to_string(pages) + " pages of " +
                      first.Text());
  std::shared_ptr<std::uint8_t[]> voxels = AllocateVoxels(needed, options, file.name);
  // needed is width x height x pages x bytes per voxel, so this divides exactly.
  const std::uint64_t slice_bytes = needed / static_cast<std::uint64_t>(pages);
  for (int page = 0; page < pages; ++page) {
    // Page 1 is current after opening; each later page is reached by advancing one directory.
    if (page > 0 && TIFFReadDirectory(tiff.Get()) == 0)
      throw VolumeError(file.name + ": TIFF page " + std::to_string(page + 1) + " cannot be read");
    const PageShape shape = ShapeOf(tiff.Get(), file.name, page);
    // Page 1 is checked against itself; every other page must match its width, height and kind.
    if (!(shape == first))
      throw VolumeError(file.name + ": TIFF page " + std::to_string(page + 1) + " is " +
                        shape.Text() + ", page 1 is " + first.Text() +
                        ": every page of a volume must be of one size and kind");
    // page converts to uint64_t in the product, so offsets past 2^31 do not wrap.
    std::uint8_t* slice = voxels.get() + page * slice_bytes;
    const bool read = TIFFIsTiled(tiff.Get()) ? ReadTiles(tiff.Get(), shape, slice)
                                              : ReadStrips(tiff.Get(), shape, slice);
    if (!read)
      throw VolumeError(file.name + ": TIFF page " + std::to_string(page + 1) +
                        " cannot be decoded (" + tiff.Message("its data is damaged") + ")");
  }
  // Taken before voxels is moved into PackedVolume.
  const std::uint8_t* first_voxel = voxels.get();
  return PackedVolume(std::move(voxels), first_voxel, layout, "decoded");
}

}  // namespace quadmesh::volumes
