#include "pictures/PngReader.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace quadmesh::pictures {
namespace {

constexpr std::size_t kSignatureSize = 8;

// What libpng's callbacks share with us. It is trivially destructible, and so are
// all locals of the functions that call libpng: libpng reports errors by longjmp,
// which must not skip a destructor.
struct PngState {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t position = 0;
  bool ran_out = false;  // the file ended before libpng was done with it
  char message[256] = {};
  png_structp png = nullptr;
  png_infop info = nullptr;
};

struct PngShape {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int passes = 1;
};

void ReadFromMemory(png_structp png, png_bytep out, std::size_t length) {
  auto* state = static_cast<PngState*>(png_get_io_ptr(png));
  if (state->size - state->position < length) {
    state->ran_out = true;
    png_error(png, "the file ends early");
  }
  std::memcpy(out, state->data + state->position, length);
  state->position += length;
}

[[noreturn]] void OnError(png_structp png, png_const_charp text) {
  auto* state = static_cast<PngState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", text);
  png_longjmp(png, 1);
}

// Warnings (a bad ancillary chunk, an sRGB profile that does not match) change
// nothing we read; libpng would print them.
void OnWarning(png_structp, png_const_charp) {}

// Any PNG comes out as B, G, R, A bytes of 8 bits, whatever its colour type.
void RequestBgra(png_structp png, png_infop info) {
  png_set_strip_16(png);  // keeps the high byte
  png_set_packing(png);
  const int colour_type = png_get_color_type(png, info);
  if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour_type == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
  if ((colour_type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  if ((colour_type & PNG_COLOR_MASK_ALPHA) == 0 && png_get_valid(png, info, PNG_INFO_tRNS) == 0)
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
}

// C style on purpose: libpng may longjmp out of here (see PngState).
bool ReadInfo(PngState* state, PngShape* shape) {
  if (setjmp(png_jmpbuf(state->png)) != 0) return false;
  png_set_read_fn(state->png, state, ReadFromMemory);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  // Mutated chunks keep their old checksums: read on, so the fuzzer gets past them.
  png_set_crc_action(state->png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
  png_set_option(state->png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  // libpng's own default refuses sides above a million pixels; ours is the pixel count.
  png_set_user_limits(state->png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_read_info(state->png, state->info);
  shape->width = png_get_image_width(state->png, state->info);
  shape->height = png_get_image_height(state->png, state->info);
  return true;
}

// Only once the size is known to be allowed: libpng allocates its row buffers here.
bool StartRows(PngState* state, PngShape* shape) {
  if (setjmp(png_jmpbuf(state->png)) != 0) return false;
  RequestBgra(state->png, state->info);
  shape->passes = png_set_interlace_handling(state->png);
  png_read_update_info(state->png, state->info);
  return true;
}

// Interlaced pictures are read pass by pass over the same rows.
bool ReadRows(PngState* state, const PngShape* shape, std::uint32_t* pixels) {
  if (setjmp(png_jmpbuf(state->png)) != 0) return false;
  for (int pass = 0; pass < shape->passes; ++pass)
    for (png_uint_32 y = 0; y < shape->height; ++y)
      png_read_row(state->png, reinterpret_cast<png_bytep>(pixels + std::size_t{y} * shape->width),
                   nullptr);
  png_read_end(state->png, nullptr);
  return true;
}

// A fully transparent pixel is black; any other keeps its colour, opaque.
void DropAlpha(TBitmap& bitmap) {
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    std::uint32_t* row = bitmap.Row(y);
    for (std::int32_t x = 0; x < bitmap.Width(); ++x)
      row[x] = (row[x] >> 24) == 0 ? PackPixel(clBlack) : row[x] | 0xFF000000u;
  }
}

DecodeResult Fail(const PngState& state) {
  DecodeResult result;
  result.error = state.ran_out ? DecodeError::kStreamRead : DecodeError::kNotValid;
  result.detail = state.message;
  return result;
}

DecodeResult Decode(PngState& state, const DecodeLimits& limits) {
  PngShape shape;
  if (!ReadInfo(&state, &shape)) return Fail(state);
  DecodeResult result;
  result.error = AllocatePicture(shape.width, shape.height, limits, result.bitmap);
  if (result.error != DecodeError::kNone) return result;
  if (!StartRows(&state, &shape) || !ReadRows(&state, &shape, result.bitmap.Row(0)))
    return Fail(state);
  DropAlpha(result.bitmap);
  return result;
}

}  // namespace

namespace {

std::uint32_t LoadBigEndianU32(std::span<const std::uint8_t> b, std::uint64_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
         std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

bool IsChunkTypeLetter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// Chunk by chunk: length (4 bytes, big-endian, below 2^31), type (4 letters),
// data, CRC (4 bytes). Anything else ends the walk where it stands: the reader
// then says what is wrong.
quadmesh::StreamExtent PngStreamExtent(std::span<const std::uint8_t> held) {
  constexpr std::uint64_t kChunkFrame = 12;
  std::uint64_t at = kSignatureSize;
  for (;;) {
    if (held.size() < at + 8) return {at + 8, false};
    const std::uint32_t length = LoadBigEndianU32(held, at);
    const auto type = held.subspan(at + 4, 4);
    if (length > 0x7FFFFFFF || !std::ranges::all_of(type, IsChunkTypeLetter)) return {at, true};
    const std::uint64_t next = at + kChunkFrame + length;
    if (std::memcmp(type.data(), "IEND", 4) == 0) return {next, true};
    at = next;
  }
}

DecodeResult DecodePng(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
  const std::size_t known = std::min(bytes.size(), kSignatureSize);
  if (known == 0 || png_sig_cmp(bytes.data(), 0, known) != 0)
    return {TBitmap(), DecodeError::kNotValid, "not a PNG signature"};
  if (known < kSignatureSize) return {TBitmap(), DecodeError::kStreamRead, "the file ends early"};
  PngState state;
  state.data = bytes.data();
  state.size = bytes.size();
  state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
  if (state.png != nullptr) state.info = png_create_info_struct(state.png);
  if (state.info == nullptr) {
    png_destroy_read_struct(&state.png, nullptr, nullptr);
    return {TBitmap(), DecodeError::kTooLarge, "libpng could not start"};
  }
  DecodeResult result = Decode(state, limits);
  png_destroy_read_struct(&state.png, &state.info, nullptr);
  return result;
}

}  // namespace quadmesh::pictures
