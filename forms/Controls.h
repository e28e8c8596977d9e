#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "forms/PictureNames.h"
#include "forms/TCanvas.h"
#include "forms/TStrings.h"
#include "pictures/TBitmap.h"

namespace forms {

struct TAnchors {
  bool Left = true;
  bool Top = true;
  bool Right = false;
  bool Bottom = false;
};

struct TFont {
  std::string Name = "MS Sans Serif";
  int Height = -11;  // negative: the character height in pixels
  bool Bold = false;
  bool OemCharset = false;
};

enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// What every control has. Position and size are relative to the form's client area.
class TControl {
 public:
  explicit TControl(std::string name) : Name(std::move(name)) {}
  virtual ~TControl() = default;

  std::string Name;
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  bool Visible = true;
  bool Enabled = true;
  int TabOrder = -1;  // -1: not a tab stop
  TAnchors Anchors;
  std::optional<TFont> Font;  // unset: the form's font

  void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
};

class TButton : public TControl {
 public:
  using TControl::TControl;
  std::string Caption;
  std::function<void()> OnClick;
};

class TMemo : public TControl {
 public:
  using TControl::TControl;
  TStrings Lines;
  bool ReadOnly = false;
  TScrollStyle ScrollBars = TScrollStyle::ssNone;
};

// A picture box. Its picture is either loaded (a file) or a drawing surface made
// by the first access to the canvas: white, as large as the control is then, and
// of that size for good, whatever the control does later.
class TImage : public TControl {
 public:
  using TControl::TControl;
  // The largest drawing surface made: 2^28 pixels, 1 GiB.
  static constexpr std::int64_t kMaxSurfacePixels = std::int64_t{1} << 28;
  bool AutoSize = false;

  // Takes a loaded picture; with AutoSize the control takes its size, unless it is empty.
  void SetPicture(TBitmap picture);
  const TBitmap& Picture() const { return picture_; }

  // Creates the surface on the first access.
  TCanvas& Canvas() {
    if (!canvas_) CreateSurface();
    return *canvas_;
  }

  // Bumped when the picture is replaced (not when it is drawn on).
  std::uint64_t PictureGeneration() const { return picture_generation_; }

 private:
  void CreateSurface();

  TBitmap picture_;
  std::unique_ptr<TCanvas> canvas_;
  std::uint64_t picture_generation_ = 0;
};

}  // namespace forms
