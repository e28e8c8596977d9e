#include "pictures/JpegReader.h"

// jpeglib.h needs FILE and size_t declared first.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <csetjmp>

namespace quadmesh::pictures {
namespace {

// libjpeg's working memory (coefficients of a progressive picture, buffers) is
// refused above this.
constexpr long kMaxLibraryMemory = 1L << 30;
// A progressive file may hold any number of scans, each a pass over the whole
// picture; real files have a dozen.
constexpr int kMaxScans = 1000;

// Everything libjpeg's callbacks touch, trivially destructible: libjpeg reports
// errors through our error_exit, which longjmps (see DecodeJpeg).
struct JpegState {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  jpeg_progress_mgr progress{};
  std::jmp_buf jump{};
  bool ran_out = false;  // the data ended early
  bool too_large = false;
  char message[JMSG_LENGTH_MAX] = {};
};

JpegState& StateOf(j_common_ptr info) {
  // `info` is the first member, so the state starts where it does.
  return *reinterpret_cast<JpegState*>(info);
}

// libjpeg's memory budget: its own allocations failed, or whole-picture
// buffers (a progressive file's coefficients) would need more than it may use.
bool IsOutOfMemory(int code) { return code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE; }

[[noreturn]] void OnError(j_common_ptr info) {
  JpegState& state = StateOf(info);
  (*info->err->format_message)(info, state.message);
  state.too_large = IsOutOfMemory(info->err->msg_code);
  std::longjmp(state.jump, 1);
}

// The warnings libjpeg gives about the picture's data itself: after them it
// goes on and makes up the rest (grey, or blocks decoded from wrong bits).
// The others are about metadata it reads all the same.
bool IsDamagedData(int code) {
  switch (code) {
    case JWRN_JPEG_EOF:           // the file ended (libjpeg goes on with an end marker)
    case JWRN_HIT_MARKER:         // the coded data ended before the picture did
    case JWRN_EXTRANEOUS_DATA:    // ... or went on after it
    case JWRN_HUFF_BAD_CODE:      // a code no table has
    case JWRN_ARITH_BAD_CODE:     // the same, arithmetic coding
    case JWRN_MUST_RESYNC:        // a restart marker out of place
    case JWRN_BOGUS_PROGRESSION:  // a scan refines what no scan before it held
      return true;
    default:
      return false;
  }
}

// Warnings about damaged data are errors; the end of the file is a read error,
// as for every other format.
void OnMessage(j_common_ptr info, int level) {
  if (level >= 0 || !IsDamagedData(info->err->msg_code)) return;
  StateOf(info).ran_out = info->err->msg_code == JWRN_JPEG_EOF;
  OnError(info);
}

void OnProgress(j_common_ptr info) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > kMaxScans) ERREXIT(info, JERR_NOTIMPL);
}

// A Huffman-coded scan that holds the DC coefficients (every sequential scan,
// a progressive file's first) spends at least one bit on every 8 x 8 block of
// its components, so the file's bytes after the first scan's header bound the
// size it can hold. A header claiming more than that (a few hundred bytes for a
// 32768 x 32768 picture) is a file cut short, told before gigabytes are taken
// for its pixels. (A scan of AC coefficients codes a run of empty blocks in a
// few bits, and arithmetic coding about as little; for them the end of the data
// shows when the decoding reaches it.)
void RefuseTooLittleData(j_decompress_ptr info) {
  if (info->arith_code || (info->progressive_mode && info->Ss != 0)) return;
  std::uint64_t blocks = 0;
  for (int c = 0; c < info->comps_in_scan; ++c)
    blocks += std::uint64_t{info->cur_comp_info[c]->width_in_blocks} *
              std::uint64_t{info->cur_comp_info[c]->height_in_blocks};
  if (blocks > std::uint64_t{info->src->bytes_in_buffer} * 8) WARNMS(info, JWRN_JPEG_EOF);
}

struct JpegShape {
  JDIMENSION width = 0;
  JDIMENSION height = 0;
  bool cmyk = false;           // rows come as C, M, Y, K bytes (see CmykToPacked)
  bool inverted_cmyk = false;  // ... stored as Adobe writes them, 255 meaning no ink
};

// C style on purpose: libjpeg may longjmp out of here (see JpegState).
bool ReadHeader(JpegState* state, const std::uint8_t* data, std::size_t size, JpegShape* shape) {
  if (setjmp(state->jump) != 0) return false;
  jpeg_create_decompress(&state->info);
  state->info.mem->max_memory_to_use = kMaxLibraryMemory;
  state->progress.progress_monitor = OnProgress;
  state->info.progress = &state->progress;
  jpeg_mem_src(&state->info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&state->info, TRUE);
  RefuseTooLittleData(&state->info);
  // libjpeg converts YCCK to CMYK but neither to RGB: CmykToPacked does that.
  shape->cmyk =
      state->info.jpeg_color_space == JCS_CMYK || state->info.jpeg_color_space == JCS_YCCK;
  shape->inverted_cmyk = shape->cmyk && state->info.saw_Adobe_marker;
  // Our packed pixels, the fourth byte 0xFF; CMYK has four bytes a pixel too.
  state->info.out_color_space = shape->cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  shape->width = state->info.image_width;
  shape->height = state->info.image_height;
  return true;
}

// The light a colour's ink and the black ink both let through, 0 to 255 each.
std::uint32_t LightThrough(std::uint32_t colour_light, std::uint32_t black_light) {
  return (colour_light * black_light + 127) / 255;  // rounded; a product of bytes is never a tie
}

// C, M, Y, K bytes become our packed pixel in place: each colour is what the
// paper reflects, (1 - ink) * (1 - black), as ImageMagick converts CMYK too.
void CmykToPacked(std::uint32_t* row, JDIMENSION width, bool inverted) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(row);
  const std::uint32_t flip = inverted ? 0 : 255;  // light = 255 - ink = ink ^ 255
  for (JDIMENSION x = 0; x < width; ++x) {
    const std::uint8_t* p = bytes + std::size_t{x} * 4;
    const std::uint32_t k = p[3] ^ flip;
    const auto r = static_cast<std::uint8_t>(LightThrough(p[0] ^ flip, k));
    const auto g = static_cast<std::uint8_t>(LightThrough(p[1] ^ flip, k));
    const auto b = static_cast<std::uint8_t>(LightThrough(p[2] ^ flip, k));
    row[x] = PackPixel(ColorFromBgr(b, g, r));
  }
}

// Each row is decoded straight into the picture, so rows after a failure are
// never touched (their pages are never faulted in).
bool ReadRows(JpegState* state, std::uint32_t* pixels, const JpegShape* shape) {
  if (setjmp(state->jump) != 0) return false;
  jpeg_start_decompress(&state->info);
  while (state->info.output_scanline < shape->height) {
    std::uint32_t* row = pixels + std::size_t{state->info.output_scanline} * shape->width;
    auto* samples = reinterpret_cast<JSAMPROW>(row);
    jpeg_read_scanlines(&state->info, &samples, 1);
    if (shape->cmyk) CmykToPacked(row, shape->width, shape->inverted_cmyk);
  }
  jpeg_finish_decompress(&state->info);
  return true;
}

DecodeResult Fail(const JpegState& state) {
  DecodeResult result;
  result.error = state.ran_out     ? DecodeError::kStreamRead
                 : state.too_large ? DecodeError::kTooLarge
                                   : DecodeError::kNotValid;
  result.detail = state.message;
  return result;
}

DecodeResult Decode(JpegState& state, std::span<const std::uint8_t> bytes,
                    const DecodeLimits& limits) {
  JpegShape shape;
  if (!ReadHeader(&state, bytes.data(), bytes.size(), &shape)) return Fail(state);
  DecodeResult result;
  result.error = AllocatePicture(shape.width, shape.height, limits, result.bitmap);
  if (result.error != DecodeError::kNone) return result;
  if (!ReadRows(&state, result.bitmap.Row(0), &shape)) return Fail(state);
  return result;
}

}  // namespace

DecodeResult DecodeJpeg(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
  if (bytes.size() < 3)
    return {TBitmap(),
            bytes.empty() || bytes[0] != 0xFF || (bytes.size() == 2 && bytes[1] != 0xD8)
                ? DecodeError::kNotValid
                : DecodeError::kStreamRead,
            "not a JPEG file"};
  JpegState state;
  state.info.err = jpeg_std_error(&state.errors);
  state.errors.error_exit = OnError;
  state.errors.emit_message = OnMessage;
  DecodeResult result = Decode(state, bytes, limits);
  jpeg_destroy_decompress(&state.info);
  return result;
}

}  // namespace quadmesh::pictures
