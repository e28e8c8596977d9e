#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

#include "pictures/TColor.h"

namespace quadmesh {
class MappedFile;
}

namespace quadmesh::pictures {

// A picture: either an owned, writable surface of 4-byte pixels, or a read-only
// view of rows held elsewhere (a memory-mapped BMP file), 3 or 4 bytes a pixel.
// Pixel reads cost a bounds check and three byte loads; nothing allocates.
class TBitmap {
 public:
  TBitmap() = default;  // no picture at all
  // Move-only: a view's row pointer points into the owned pixels, which a move keeps.
  TBitmap(TBitmap&&) noexcept = default;
  TBitmap& operator=(TBitmap&&) noexcept = default;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  // A writable surface filled with one colour. Throws std::bad_alloc when the
  // size cannot be allocated.
  static TBitmap Blank(std::int32_t width, std::int32_t height, TColor fill);

  // A writable surface for a decoder that writes every pixel itself (fourth byte
  // 0xFF, as PackPixel makes it). Its memory is taken from the system untouched
  // (all zero), so a file that claims a huge picture and then ends costs no more
  // than the rows really decoded. Throws std::bad_alloc as Blank does.
  static TBitmap ForDecoding(std::int32_t width, std::int32_t height);

  // An empty picture (0 x 0) that exists, as loaded from a zero-length file.
  static TBitmap EmptyPicture();

  // A read-only view. `first_row` is row 0 (the top row); `stride` is the byte
  // distance from one row to the next, negative for bottom-up files. `owner`
  // keeps the memory alive.
  static TBitmap View(std::shared_ptr<const void> owner, const std::uint8_t* first_row,
                      std::ptrdiff_t stride, int bytes_per_pixel, std::int32_t width,
                      std::int32_t height);

  bool HasGraphic() const { return has_graphic_; }
  bool Writable() const { return pixels_ != nullptr; }
  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }

  // 0x00BBGGRR, or -1 outside the picture.
  TColor Pixel(std::int64_t x, std::int64_t y) const {
    if (static_cast<std::uint64_t>(x) >= static_cast<std::uint64_t>(width_) ||
        static_cast<std::uint64_t>(y) >= static_cast<std::uint64_t>(height_))
      return -1;
    const std::uint8_t* p = origin_ + y * stride_ + x * bytes_per_pixel_;
    return ColorFromBgr(p[0], p[1], p[2]);
  }

  // Writable surfaces only: one row of packed pixels (see PackPixel).
  std::uint32_t* Row(std::int32_t y) {
    return pixels_.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
  }
  const std::uint32_t* Row(std::int32_t y) const {
    return pixels_.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
  }

  // A picture read from a mapped file: the file, so that the pages read can be
  // released and a change to the file noticed.
  void SetSourceFile(std::shared_ptr<const quadmesh::MappedFile> file) {
    source_file_ = std::move(file);
  }

  // A mapped picture only: lets the system drop the pages read so far from this
  // process's memory. They stay in the file cache and come back on the next read,
  // so a scan over a picture of many gigabytes keeps only what it reads now.
  void ReleaseReadPages() const;

  // Whether the mapped file was changed or cut short since it was read: pixels
  // read from it may then be wrong (those past a cut read as black).
  bool SourceChanged() const;

  // Bumped by every drawing operation, so a view repaints only when it changed.
  std::uint64_t Generation() const { return generation_; }

  // Pixels [left, right) x [top, bottom).
  struct Area {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return left >= right || top >= bottom; }
  };
  // A drawing operation changed `area`.
  void Touch(const Area& area) {
    ++generation_;
    if (changed_.Empty()) {
      changed_ = area;
      return;
    }
    changed_.left = std::min(changed_.left, area.left);
    changed_.top = std::min(changed_.top, area.top);
    changed_.right = std::max(changed_.right, area.right);
    changed_.bottom = std::max(changed_.bottom, area.bottom);
  }
  // The area drawn on since the last call, for a view that repaints just that
  // (a preview drawn cell by cell changes a little between two repaints).
  Area TakeChangedArea() const { return std::exchange(changed_, Area{}); }

 private:
  struct FreePixels {
    void operator()(std::uint32_t* pixels) const { std::free(pixels); }
  };
  static TBitmap Allocate(std::int32_t width, std::int32_t height);

  // calloc'd: large blocks come straight from the system as untouched zero pages.
  std::unique_ptr<std::uint32_t[], FreePixels> pixels_;
  std::shared_ptr<const void> owner_;
  std::shared_ptr<const quadmesh::MappedFile> source_file_;
  const std::uint8_t* origin_ = nullptr;
  std::ptrdiff_t stride_ = 0;
  int bytes_per_pixel_ = 4;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  bool has_graphic_ = false;
  std::uint64_t generation_ = 0;
  mutable Area changed_;  // the view's bookkeeping, not the picture's state
};

}  // namespace quadmesh::pictures
