#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/Scan.h"
#include "forms/TCanvas.h"
#include "pictures/TBitmap.h"

namespace quadmesh {

// The preview picture the command writes beside the mesh: each cell as one
// filled square with a black outline on a black background, drawn cell by cell
// as the scan finds them.
class PreviewDrawing {
 public:
  // What the window shows: its 834 x 812 surface, white, with the black
  // 800 x 800 background, the picture six times enlarged and cut at the edges.
  static PreviewDrawing LikeTheWindow();
  // The whole width x height picture at `scale` preview pixels a pixel.
  static PreviewDrawing Whole(std::int64_t width, std::int64_t height, int scale);

  // The most pixels a whole preview may have (16384 x 16384; 1 GiB in memory).
  static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;
  // Why a whole preview of that size cannot be drawn; none when it can.
  static std::optional<std::string> SizeProblem(std::int64_t width, std::int64_t height, int scale);

  PreviewDrawing(PreviewDrawing&& other) noexcept;
  PreviewDrawing(const PreviewDrawing&) = delete;
  PreviewDrawing& operator=(const PreviewDrawing&) = delete;

  void Draw(const quadmesh::Leaf& cell);
  const pictures::TBitmap& Bitmap() const { return bitmap_; }

 private:
  PreviewDrawing(pictures::TBitmap bitmap, int scale);

  pictures::TBitmap bitmap_;
  forms::TCanvas canvas_;
  int scale_;
};

// The preview file's bytes: PNG for a name ending in .png (any case), else BMP.
std::string EncodePreview(const pictures::TBitmap& preview, const std::string& path);

}  // namespace quadmesh
