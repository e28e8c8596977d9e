#pragma once

#include <string_view>

namespace forms {

// What a toolkit adapter does for the form layer. The layer works without one
// (tests, the command-line tool): messages are then only logged, and the event
// pump has nothing to dispatch.
class FormView {
 public:
  virtual ~FormView() = default;

  // Dispatches pending window events, those arising meanwhile included, then returns.
  virtual void DispatchPending() = 0;

  // Brings the window up to date with the model (visibility, captions, sizes, enabling).
  virtual void Refresh() = 0;

  // Modal boxes; they return when the user has closed them.
  virtual void ShowMessage(std::string_view text, std::string_view caption) = 0;
  // `reason` is the system's reason for an error, when known; the boxes show
  // it below their fixed texts.
  virtual void ShowError(std::string_view text, std::string_view caption,
                         std::string_view reason) = 0;

  // Runs the event loop until the application terminates.
  virtual void RunLoop() = 0;
  virtual void Quit() = 0;
};

}  // namespace forms
