#include "pictures/PngWriter.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <new>
#include <vector>

namespace quadmesh::pictures {
namespace {

struct Sink {
  std::string* out;
  bool out_of_memory;
};

void WriteToString(png_structp png, png_bytep data, std::size_t length) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  try {
    sink->out->append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    sink->out_of_memory = true;
    png_error(png, "out of memory");
  }
}

void NoFlush(png_structp) {}

void PutRow(const TBitmap& picture, std::int32_t y, png_byte* row) {
  for (std::int32_t x = 0; x < picture.Width(); ++x, row += 3) {
    const TColor colour = picture.Pixel(x, y);
    row[0] = static_cast<png_byte>(colour & 0xFF);
    row[1] = static_cast<png_byte>((colour >> 8) & 0xFF);
    row[2] = static_cast<png_byte>((colour >> 16) & 0xFF);
  }
}

// libpng reports errors by longjmp: nothing with a destructor lives in this
// frame, which calls setjmp. Returns whether the file was written whole.
bool Encode(const TBitmap& picture, Sink& sink, png_byte* row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &sink, WriteToString, NoFlush);
  // Previews are flat colours whose rows repeat: the fastest compression of
  // each row against the one above loses little.
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.Width()),
               static_cast<png_uint_32>(picture.Height()), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  for (std::int32_t y = 0; y < picture.Height(); ++y) {
    PutRow(picture, y, row);
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::string EncodePng(const TBitmap& picture) {
  std::string out;
  std::vector<png_byte> row(3 * static_cast<std::size_t>(picture.Width()));
  Sink sink{&out, false};
  // Nothing else can fail: the picture's size is valid and memory is the only resource.
  if (!Encode(picture, sink, row.data())) throw std::bad_alloc();
  return out;
}

}  // namespace quadmesh::pictures
