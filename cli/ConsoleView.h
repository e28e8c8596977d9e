#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "forms/FormView.h"

namespace quadmesh {

// The form layer's view for a terminal: message boxes become lines on stderr,
// and a long export shows a progress line there (when stderr is a terminal).
class ConsoleView : public forms::FormView {
 public:
  // `show_progress` is off when stderr is not a terminal.
  explicit ConsoleView(bool show_progress) : show_progress_(show_progress) {}
  ~ConsoleView() override;

  // The progress line shows done() of total.
  void TrackProgress(std::function<std::int64_t()> done, std::int64_t total) {
    done_ = std::move(done);
    total_ = total;
  }
  // The whole of the work, once it is known or when it grows.
  void SetProgressTotal(std::int64_t total) { total_ = total; }
  // Stops the progress line and clears it, so what is printed next (stdout is
  // often the same terminal) starts on a clean line.
  void EndProgress();

  void DispatchPending() override;
  void Refresh() override {}
  void ShowMessage(std::string_view text, std::string_view caption) override;
  void ShowError(std::string_view text, std::string_view caption, std::string_view reason) override;
  void RunLoop() override {}
  void Quit() override {}

  // Called at every dispatch (a few dozen times a second during a long command).
  std::function<void()> OnIdle;

 private:
  void ClearProgress();

  bool show_progress_;
  std::function<std::int64_t()> done_;
  std::int64_t total_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_print_{};
  bool progress_shown_ = false;
};

}  // namespace quadmesh
