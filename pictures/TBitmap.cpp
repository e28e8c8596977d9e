/*
 * Builds the pictures TBitmap can hold and answers for a mapped source file. Owned surfaces come
 * from Allocate, which Blank fills with one colour and ForDecoding returns still zeroed.
 * EmptyPicture is a picture that exists with no pixels, and View wraps rows that another owner
 * keeps alive. For a picture read from a mapped file, SourceChanged and ReleaseReadPages defer to
 * that file.
 */
#include "pictures/TBitmap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/MappedFile.h"

namespace quadmesh::pictures {

TBitmap TBitmap::Allocate(std::int32_t width, std::int32_t height) {
  TBitmap b;
  b.has_graphic_ = true;
  // A zero or negative size gives a picture that exists but has no pixels, so Writable is false.
  if (width <= 0 || height <= 0) return b;
  // Widened before multiplying, so that 50000 x 50000 (2.5e9) does not overflow 32 bits.
  const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  b.pixels_.reset(static_cast<std::uint32_t*>(std::calloc(count, sizeof(std::uint32_t))));
  if (b.pixels_ == nullptr) throw std::bad_alloc();
  b.width_ = width;
  b.height_ = height;
  // An owned surface is read through the same origin, stride and pixel size as a view, so Pixel
  // has one path for both.
  b.origin_ = reinterpret_cast<const std::uint8_t*>(b.pixels_.get());
  b.stride_ = static_cast<std::ptrdiff_t>(width) * 4;
  b.bytes_per_pixel_ = 4;
  return b;
}

TBitmap TBitmap::Blank(std::int32_t width, std::int32_t height, TColor fill) {
  TBitmap b = Allocate(width, height);
  if (b.pixels_ != nullptr)
    std::fill_n(b.pixels_.get(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                PackPixel(fill));
  return b;
}

TBitmap TBitmap::ForDecoding(std::int32_t width, std::int32_t height) {
  return Allocate(width, height);
}

TBitmap TBitmap::EmptyPicture() {
  TBitmap b;
  b.has_graphic_ = true;
  return b;
}

TBitmap TBitmap::View(std::shared_ptr<const void> owner, const std::uint8_t* first_row,
                      std::ptrdiff_t stride, int bytes_per_pixel, std::int32_t width,
                      std::int32_t height) {
  TBitmap b;
  b.has_graphic_ = true;
  b.owner_ = std::move(owner);
  b.origin_ = first_row;
  b.stride_ = stride;
  b.bytes_per_pixel_ = bytes_per_pixel;
  b.width_ = width;
  b.height_ = height;
  return b;
}

bool TBitmap::SourceChanged() const { return source_file_ && source_file_->Changed(); }

void TBitmap::ReleaseReadPages() const {
  if (Writable() || source_file_ == nullptr || height_ == 0) return;
  // The byte offset of the last row from row 0. With a negative stride, the last row lies below
  // row 0 in memory; for example, height 3 and stride -400 give rows -800, first origin-800 and
  // end origin+400.
  const std::ptrdiff_t rows = static_cast<std::ptrdiff_t>(height_ - 1) * stride_;
  const std::uint8_t* first = rows < 0 ? origin_ + rows : origin_;
  const std::uint8_t* end = (rows < 0 ? origin_ : origin_ + rows) + std::abs(stride_);
  source_file_->ReleasePages(first, end);
}

}  // namespace quadmesh::pictures
