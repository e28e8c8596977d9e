#include "window/PixelDump.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "forms/Application.h"
#include "window/Unit1.h"

namespace {

constexpr std::int32_t kProbeX = 63;
constexpr std::int32_t kProbeY = 63;

// The preview size is clamped to the largest int32, so a very large picture does not overflow.
std::int32_t Scaled(std::int32_t size) {
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(kPreviewScale * size, std::numeric_limits<std::int32_t>::max()));
}

// Draws with whatever pen and brush the canvas has: the command sets no colours.
void DrawBlackPixel(std::int64_t x, std::int64_t y) {
  Form1->Image2->Canvas().Rectangle(kPreviewScale * x, kPreviewScale * y, kPreviewScale * (x + 1),
                                    kPreviewScale * (y + 1));
}

}  // namespace

void DumpPixels() {
  TForm1& form = *Form1;
  // Sizes the control; a surface that already exists keeps its own size.
  form.Image2->Height = Scaled(form.Image1->Height);
  form.Image2->Width = Scaled(form.Image1->Width);
  // Walks every pixel row by row, appending "X" or "." to Memo1 and drawing each black pixel on
  // Image2.
  forms::TCanvas& picture = form.Image1->Canvas();
  forms::TStrings& dump = form.Memo1->Lines;
  for (std::int32_t y = 0; y < form.Image1->Height; ++y) {
    for (std::int32_t x = 0; x < form.Image1->Width; ++x) {
      // Only the value 0 counts as black.
      const bool black = picture.Pixel(x, y) == 0;
      dump.AppendText(black ? "X" : ".");
      if (black) DrawBlackPixel(x, y);
      // Messages are handled after every pixel, so the window repaints and stays responsive during
      // the dump.
      forms::Application->ProcessMessages();
    }
    dump.AppendText("\r\n");
  }
}

void ProbePixel() {
  const forms::TColor value = Form1->Image1->Canvas().Pixel(kProbeX, kProbeY);
  forms::ShowMessage(std::to_string(value));
}
