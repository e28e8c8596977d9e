#include "codecs/JpegReader.h"

// jpeglib.h needs FILE and size_t declared first.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <csetjmp>

namespace forms {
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

[[noreturn]] void OnError(j_common_ptr info) {
  JpegState& state = StateOf(info);
  (*info->err->format_message)(info, state.message);
  state.too_large = info->err->msg_code == JERR_OUT_OF_MEMORY;
  std::longjmp(state.jump, 1);
}

// Warnings are silent; the end of the data is an error, though: libjpeg would
// make up the rest of the picture.
void OnMessage(j_common_ptr info, int level) {
  if (level >= 0 || info->err->msg_code != JWRN_JPEG_EOF) return;
  StateOf(info).ran_out = true;
  OnError(info);
}

void OnProgress(j_common_ptr info) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > kMaxScans) ERREXIT(info, JERR_NOTIMPL);
}

struct JpegShape {
  JDIMENSION width = 0;
  JDIMENSION height = 0;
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
  state->info.out_color_space = JCS_EXT_BGRA;  // our packed pixels, the fourth byte 0xFF
  shape->width = state->info.image_width;
  shape->height = state->info.image_height;
  return true;
}

bool ReadRows(JpegState* state, std::uint32_t* pixels, const JpegShape* shape) {
  if (setjmp(state->jump) != 0) return false;
  jpeg_start_decompress(&state->info);
  while (state->info.output_scanline < shape->height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(pixels + std::size_t{state->info.output_scanline} *
                                                           shape->width);
    jpeg_read_scanlines(&state->info, &row, 1);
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

bool LooksLikeJpeg(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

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

}  // namespace forms
