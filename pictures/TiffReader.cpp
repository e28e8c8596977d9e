#include "pictures/TiffReader.h"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace quadmesh::pictures {
namespace {

// libtiff's buffers (a strip, a tile) are refused above this size: a header can
// claim a strip of any size. (Strips of a picture within the pixel limits are
// smaller, unless the whole of a huge picture is one strip.)
constexpr std::uint64_t kMaxLibraryAllocation = std::uint64_t{1} << 30;

// The file as libtiff reads it: a cursor over the bytes, and what went wrong.
struct TiffSource {
  std::span<const std::uint8_t> bytes;
  std::uint64_t position = 0;
  bool ran_out = false;   // libtiff asked for bytes past the end
  std::string message{};  // libtiff's first error
};

tmsize_t ReadProc(thandle_t handle, void* out, tmsize_t size) {
  auto* source = static_cast<TiffSource*>(handle);
  const std::uint64_t left =
      source->bytes.size() - std::min<std::uint64_t>(source->position, source->bytes.size());
  const auto wanted = static_cast<std::uint64_t>(size);
  if (wanted > left) source->ran_out = true;
  const std::uint64_t count = std::min(wanted, left);
  if (count > 0) std::memcpy(out, source->bytes.data() + source->position, count);
  source->position += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return -1; }

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffSource*>(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = source->position;
  if (whence == SEEK_END) base = source->bytes.size();
  source->position = base + offset;
  return source->position;
}

int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) { return static_cast<TiffSource*>(handle)->bytes.size(); }
// libtiff reads the bytes in place, as it reads a file it maps itself: it
// never writes to a map (it takes mapped files as read-only).
int MapProc(thandle_t handle, void** base, toff_t* size) {
  auto* source = static_cast<TiffSource*>(handle);
  *base = const_cast<std::uint8_t*>(source->bytes.data());
  *size = source->bytes.size();
  return 1;
}
void UnmapProc(thandle_t, void*, toff_t) {}

int OnError(TIFF*, void* user_data, const char* module, const char* format, va_list args) {
  auto* source = static_cast<TiffSource*>(user_data);
  if (source->message.empty()) {
    std::array<char, 512> text{};
    std::vsnprintf(text.data(), text.size(), format, args);
    source->message = module != nullptr ? std::string(module) + ": " + text.data() : text.data();
  }
  return 1;  // handled: libtiff's global handler would print it
}

// Warnings (unknown tags, odd but readable fields) change nothing we read.
int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The process-wide handlers print to stderr; every open here has its own.
void SilenceGlobalHandlers() {
  static const bool silenced = [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    return true;
  }();
  (void)silenced;
}

// How libtiff gets at the bytes.
enum class Access {
  kMapped,  // in place, as libtiff reads a file that TIFFOpen maps
  kReads,   // through ReadProc alone, which notices a read past the end
};

TIFF* Open(TiffSource& source, Access access) {
  SilenceGlobalHandlers();
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return nullptr;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxLibraryAllocation));
  TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &source);
  TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, &source);
  // "m": no map. (libtiff 4.5 reads an uncompressed tile through reads into a
  // buffer rounded up to 1 KiB, then refuses the tile as the wrong size.)
  const char* mode = access == Access::kMapped ? "r" : "rm";
  TIFF* tiff = TIFFClientOpenExt("picture", mode, &source, ReadProc, WriteProc, SeekProc, CloseProc,
                                 SizeProc, MapProc, UnmapProc, options);
  TIFFOpenOptionsFree(options);
  return tiff;
}

// libtiff's RGBA interface multiplies colours by an unassociated alpha. Marked
// associated, the colours come out as stored and the alpha beside them.
void KeepStoredColours(TIFF* tiff) {
  std::uint16_t count = 0;
  std::uint16_t* kinds = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds) == 0 || count == 0) return;
  std::vector<std::uint16_t> marked(kinds, kinds + count);
  std::replace(marked.begin(), marked.end(), std::uint16_t{EXTRASAMPLE_UNASSALPHA},
               std::uint16_t{EXTRASAMPLE_ASSOCALPHA});
  TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, count, marked.data());
}

// 16-bit samples keep their high byte (libtiff would round).
void KeepHighBytes(TIFFRGBAImage& image) {
  if (image.Bitdepth16To8 == nullptr) return;
  for (std::uint32_t value = 0; value <= 0xFFFF; ++value)
    image.Bitdepth16To8[value] = static_cast<std::uint8_t>(value >> 8);
}

// libtiff's R, G, B, A bytes become ours (B, G, R, 0xFF); fully transparent is black.
void ToPackedPixels(TBitmap& bitmap) {
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    std::uint32_t* row = bitmap.Row(y);
    for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
      const std::uint32_t v = row[x];
      row[x] = TIFFGetA(v) == 0 ? PackPixel(clBlack)
                                : PackPixel(ColorFromBgr(static_cast<std::uint8_t>(TIFFGetB(v)),
                                                         static_cast<std::uint8_t>(TIFFGetG(v)),
                                                         static_cast<std::uint8_t>(TIFFGetR(v))));
    }
  }
}

DecodeResult Fail(const TiffSource& source, const char* fallback) {
  DecodeResult result;
  result.error = source.ran_out ? DecodeError::kStreamRead : DecodeError::kNotValid;
  if (source.message.find("byte limit") != std::string::npos) result.error = DecodeError::kTooLarge;
  result.detail = source.message.empty() ? fallback : source.message;
  return result;
}

DecodeResult DecodeFirstPage(TIFF* tiff, TiffSource& source, const DecodeLimits& limits) {
  char reason[1024] = {};
  KeepStoredColours(tiff);
  TIFFRGBAImage image{};
  if (TIFFRGBAImageOK(tiff, reason) == 0 || TIFFRGBAImageBegin(&image, tiff, 1, reason) == 0)
    return Fail(source, reason);
  DecodeResult result;
  result.error = AllocatePicture(image.width, image.height, limits, result.bitmap);
  if (result.error == DecodeError::kNone) {
    KeepHighBytes(image);
    image.req_orientation = ORIENTATION_TOPLEFT;
    if (TIFFRGBAImageGet(&image, result.bitmap.Row(0), image.width, image.height) != 0)
      ToPackedPixels(result.bitmap);
    else
      result = Fail(source, "the pixels cannot be read");
  }
  TIFFRGBAImageEnd(&image);
  return result;
}

// TIFF and BigTIFF, little- and big-endian.
constexpr std::array<std::array<std::uint8_t, 4>, 4> kSignatures = {{
    {'I', 'I', 42, 0},
    {'I', 'I', 43, 0},
    {'M', 'M', 0, 42},
    {'M', 'M', 0, 43},
}};

// Whether the bytes there are (up to 4) match a signature.
bool StartsLikeTiff(std::span<const std::uint8_t> bytes) {
  const std::size_t known = std::min<std::size_t>(bytes.size(), 4);
  return std::ranges::any_of(kSignatures, [&](const auto& signature) {
    return std::equal(bytes.begin(), bytes.begin() + known, signature.begin());
  });
}

DecodeResult DecodeThrough(Access access, std::span<const std::uint8_t> bytes,
                           const DecodeLimits& limits) {
  TiffSource source;
  source.bytes = bytes;
  TIFF* tiff = Open(source, access);
  if (tiff == nullptr) return Fail(source, "not a TIFF file");
  DecodeResult result = DecodeFirstPage(tiff, source, limits);
  TIFFClose(tiff);
  return result;
}

}  // namespace

DecodeResult DecodeTiff(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
  // Too short for libtiff to tell what it is: cut short if it starts right.
  if (bytes.size() < 8)
    return {TBitmap(), StartsLikeTiff(bytes) ? DecodeError::kStreamRead : DecodeError::kNotValid,
            "not a TIFF file"};
  DecodeResult result = DecodeThrough(Access::kMapped, bytes, limits);
  if (result.error != DecodeError::kNotValid) return result;
  // From a map libtiff says only that it cannot read a part; read again
  // through ReadProc to tell a file cut short from a damaged one.
  DecodeResult read = DecodeThrough(Access::kReads, bytes, limits);
  return read.error == DecodeError::kStreamRead ? std::move(read) : std::move(result);
}

}  // namespace quadmesh::pictures
