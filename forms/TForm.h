#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/Controls.h"
#include "forms/PictureNames.h"
#include "pictures/TColor.h"

namespace forms {

inline constexpr TColor clBtnFace = 0xF0F0F0;

// A window: its controls in declaration order, its placement, and the rule that
// one command runs at a time.
class TForm {
 public:
  TForm();
  virtual ~TForm() = default;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  std::string Caption;
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  // The outer size; the client area is smaller by the frame.
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  TColor Color = clBtnFace;
  TFont Font;

  // The frame the outer size includes: borders and the caption bar.
  static constexpr std::int32_t kFrameWidth = 8;
  static constexpr std::int32_t kFrameHeight = 27;
  std::int32_t ClientWidth() const { return Width - kFrameWidth; }
  std::int32_t ClientHeight() const { return Height - kFrameHeight; }
  // A new client size (the user resized the window): anchored controls follow.
  void SetClientSize(std::int32_t width, std::int32_t height);

  template <typename Control>
  Control* AddControl(std::string name) {
    auto control = std::make_unique<Control>(std::move(name));
    Control* raw = control.get();
    controls_.push_back(std::move(control));
    return raw;
  }
  const std::vector<std::unique_ptr<TControl>>& Controls() const { return controls_; }

  // A click on a button. While a command runs, the buttons show disabled and
  // clicks do nothing, so one command never runs inside another.
  void Click(TButton& button);
  void RunCommand(const std::function<void()>& command);
  bool Busy() const { return busy_; }

  // The user closes the window. Refused while a command runs; the window then
  // closes as soon as the command has ended. Returns whether it closes now.
  bool CloseQuery();
  bool Closed() const { return closed_; }

 private:
  void RefreshView();
  void Close();

  std::vector<std::unique_ptr<TControl>> controls_;
  bool busy_ = false;
  bool close_pending_ = false;
  bool closed_ = false;
};

}  // namespace forms
