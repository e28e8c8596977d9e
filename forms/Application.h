#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/FormView.h"

namespace forms {

class TForm;

// One message shown to the user: a plain message box, or the standard error report.
struct ShownMessage {
  enum class Kind { kMessage, kError };
  Kind kind;
  std::string text;
  std::string reason{};  // errors only: the system's reason, when known
  std::string detail{};  // errors only: a decoding library's own words (EFormError::Detail)
};

// The application object: its title, the event pump, message boxes and the
// standard error report. Every message shown is also kept in Messages(), so
// headless runs and tests see what a user would have read.
class TApplication {
 public:
  // The title is the program file's name without its folder, cut at its first
  // full stop, every letter after the first in lower case.
  void Initialize(std::string_view program_path);
  const std::string& Title() const { return title_; }

  void SetView(FormView* view) { view_ = view; }
  FormView* View() const { return view_; }

  // The event pump the commands call at every step. Nearly free: the toolkit is
  // asked only every kPumpCheckEvery calls, and only once kPumpInterval has passed
  // since the last dispatch.
  void ProcessMessages() {
    if (--pump_countdown_ > 0) return;
    ProcessMessagesIfDue();
  }
  // Dispatches if kPumpInterval has passed since the last dispatch: for steps
  // that come seldom but each take a while (a megabyte written).
  void ProcessMessagesIfDue();
  // Dispatches now, whatever the time (a command's end, a dialog).
  void ProcessMessagesNow();

  void ShowMessage(std::string text);
  void ShowException(const std::exception& error);
  static std::string ErrorReportText(std::string_view text);

  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }

  const std::vector<ShownMessage>& Messages() const { return messages_; }
  // Back to a fresh start: no messages, not terminated (a new window in one process).
  void Reset() {
    messages_.clear();
    terminated_ = false;
  }
  // Called for every message shown (the command-line tool prints them).
  std::function<void(const ShownMessage&)> OnMessage;

  static constexpr int kPumpCheckEvery = 256;
  static constexpr std::chrono::milliseconds kPumpInterval{15};

 private:
  void Record(ShownMessage::Kind kind, std::string text, std::string reason = {},
              std::string detail = {});

  std::string title_ = "quadmesh";
  FormView* view_ = nullptr;
  int pump_countdown_ = kPumpCheckEvery;
  std::chrono::steady_clock::time_point last_dispatch_{};
  bool terminated_ = false;
  std::vector<ShownMessage> messages_;
};

extern TApplication* const Application;

// A modal message box captioned with the application's title.
inline void ShowMessage(std::string text) { Application->ShowMessage(std::move(text)); }

}  // namespace forms
