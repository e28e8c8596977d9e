#include "cli/PreviewDrawing.h"

#include <utility>

#include "pictures/BmpWriter.h"
#include "pictures/PngWriter.h"

namespace quadmesh {
namespace {

// The window's preview control and the black square its export paints first.
constexpr std::int32_t kWindowPreviewWidth = 834;
constexpr std::int32_t kWindowPreviewHeight = 812;
constexpr std::int64_t kWindowBackgroundSide = 800;
constexpr int kWindowScale = 6;

// Below this many preview pixels a pixel, a one-pixel outline would hide a
// small cell's colour: the cells are drawn without one.
constexpr int kSmallestOutlinedScale = 3;

bool EndsWithPng(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ending = path.substr(path.size() - 4);
  for (char& c : ending) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ending == ".png";
}

}  // namespace

PreviewDrawing::PreviewDrawing(pictures::TBitmap bitmap, int scale)
    : bitmap_(std::move(bitmap)), canvas_(&bitmap_), scale_(scale) {}

PreviewDrawing::PreviewDrawing(PreviewDrawing&& other) noexcept
    : bitmap_(std::move(other.bitmap_)), canvas_(&bitmap_), scale_(other.scale_) {
  canvas_.Pen = other.canvas_.Pen;
  canvas_.Brush = other.canvas_.Brush;
}

PreviewDrawing PreviewDrawing::LikeTheWindow() {
  PreviewDrawing drawing(
      pictures::TBitmap::Blank(kWindowPreviewWidth, kWindowPreviewHeight, pictures::clWhite),
      kWindowScale);
  forms::TCanvas& canvas = drawing.canvas_;
  canvas.Pen.Color = pictures::clBlack;
  canvas.Brush.Color = pictures::clBlack;
  canvas.Rectangle(0, 0, kWindowBackgroundSide, kWindowBackgroundSide);
  return drawing;
}

PreviewDrawing PreviewDrawing::Whole(std::int64_t width, std::int64_t height, int scale) {
  return PreviewDrawing(
      pictures::TBitmap::Blank(static_cast<std::int32_t>(width * scale),
                               static_cast<std::int32_t>(height * scale), pictures::clBlack),
      scale);
}

std::optional<std::string> PreviewDrawing::SizeProblem(std::int64_t width, std::int64_t height,
                                                       int scale) {
  const std::int64_t w = width * scale;
  const std::int64_t h = height * scale;
  if (w * h <= kMaxPixels) return std::nullopt;
  return "a preview at scale " + std::to_string(scale) + " would be " + std::to_string(w) + " x " +
         std::to_string(h) + " pixels, more than the " + std::to_string(kMaxPixels) +
         " (16384 x 16384) a preview may have; use a smaller --preview-scale";
}

void PreviewDrawing::Draw(const quadmesh::Leaf& cell) {
  canvas_.Brush.Color = cell.colour;
  canvas_.Pen.Color = scale_ >= kSmallestOutlinedScale ? pictures::clBlack : cell.colour;
  const std::int64_t left = std::int64_t{cell.left} * scale_;
  const std::int64_t top = std::int64_t{cell.top} * scale_;
  const std::int64_t side = std::int64_t{cell.side} * scale_;
  canvas_.Rectangle(left, top, left + side, top + side);
}

std::string EncodePreview(const pictures::TBitmap& preview, const std::string& path) {
  return EndsWithPng(path) ? pictures::EncodePng(preview) : pictures::EncodeBmp24(preview);
}

}  // namespace quadmesh
