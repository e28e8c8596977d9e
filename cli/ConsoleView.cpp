/*
 * Turns the form layer's dispatches into a throttled progress line on stderr and its messages into
 * plain stderr lines. DispatchPending draws the line, and ClearProgress erases it before any
 * message, so a message never lands in the middle of it.
 */
#include "cli/ConsoleView.h"

#include <string>

#include "forms/Application.h"

namespace quadmesh {

namespace {
constexpr auto kQuietStart = std::chrono::seconds(1);
constexpr auto kPrintInterval = std::chrono::milliseconds(250);
}  // namespace

ConsoleView::~ConsoleView() { ClearProgress(); }

void ConsoleView::DispatchPending() {
  if (OnIdle) OnIdle();
  // Nothing prints until TrackProgress has given a counter and a positive total; the total check
  // also keeps the percentage from dividing by zero.
  if (!show_progress_ || !done_ || total_ <= 0) return;
  const auto now = std::chrono::steady_clock::now();
  // Silent for the first second of the view's life, then at most four lines a second.
  if (now - start_ < kQuietStart || now - last_print_ < kPrintInterval) return;
  last_print_ = now;
  const std::int64_t done = done_();
  std::fprintf(stderr, "\rquadmesh-export: %lld of %lld pixels (%d%%)",
               static_cast<long long>(done), static_cast<long long>(total_),
               static_cast<int>(100 * done / total_));
  std::fflush(stderr);
  progress_shown_ = true;
}

void ConsoleView::EndProgress() {
  done_ = nullptr;
  total_ = 0;
  ClearProgress();
}

void ConsoleView::ClearProgress() {
  if (!progress_shown_) return;
  // A carriage return, then the ANSI erase-to-end-of-line sequence, wipes the line in place.
  std::fputs("\r\033[K", stderr);
  progress_shown_ = false;
}

void ConsoleView::ShowMessage(std::string_view text, std::string_view) {
  ClearProgress();
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

// The fixed text, then the system's reason as a sentence of its own:
// "Cannot create file out.vtk. No space left on device."
void ConsoleView::ShowError(std::string_view text, std::string_view caption,
                            std::string_view reason) {
  if (reason.empty()) return ShowMessage(text, caption);
  ShowMessage(std::string(text) + " " + forms::TApplication::ErrorReportText(reason), caption);
}

}  // namespace quadmesh
