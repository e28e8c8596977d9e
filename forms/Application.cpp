/*
 * Implements the single application object that the Application pointer refers to. It derives the
 * title from the program path and limits how often pending events are dispatched to the attached
 * view. It also reports messages and exceptions. Each shown message first passes through Record,
 * which stores it and calls OnMessage, and only then reaches the view, so runs without a view
 * still keep every message.
 */
#include "forms/Application.h"

#include <cctype>

#include "forms/PictureNames.h"
#include "pictures/Errors.h"

namespace forms {
namespace {
TApplication the_application;
}  // namespace

TApplication* const Application = &the_application;

void TApplication::Initialize(std::string_view program_path) {
  const auto slash = program_path.find_last_of('/');
  std::string_view name =
      slash == std::string_view::npos ? program_path : program_path.substr(slash + 1);
  // A name with no full stop is kept whole. The loop below keeps the first character's case, so
  // "bin/QuadMesh.tar.gz" gives "Quadmesh".
  name = name.substr(0, name.find('.'));
  title_.assign(name);
  for (std::size_t i = 1; i < title_.size(); ++i)
    title_[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(title_[i])));
}

void TApplication::ProcessMessagesIfDue() {
  // The countdown restarts even when no view is set or the interval has not passed, so the next
  // check comes another kPumpCheckEvery calls later.
  pump_countdown_ = kPumpCheckEvery;
  if (view_ == nullptr) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_dispatch_ < kPumpInterval) return;
  view_->DispatchPending();
  // The time is taken after the dispatch, so the interval counts from its end.
  last_dispatch_ = std::chrono::steady_clock::now();
}

void TApplication::ProcessMessagesNow() {
  pump_countdown_ = kPumpCheckEvery;
  if (view_ == nullptr) return;
  view_->DispatchPending();
  last_dispatch_ = std::chrono::steady_clock::now();
}

void TApplication::ShowMessage(std::string text) {
  Record(ShownMessage::Kind::kMessage, text);
  if (view_ != nullptr) view_->ShowMessage(text, title_);
}

std::string TApplication::ErrorReportText(std::string_view text) {
  std::string shown(text);
  // A full stop ends the text unless it already ends in one or in a character
  // that sorts before it (a blank, most punctuation).
  if (shown.empty() || static_cast<unsigned char>(shown.back()) > '.') shown += '.';
  return shown;
}

void TApplication::ShowException(const std::exception& error) {
  const std::string text = ErrorReportText(error.what());
  // Only an EFormError supplies a reason and a detail; any other exception records empty ones.
  const auto* form_error = dynamic_cast<const EFormError*>(&error);
  const std::string reason = form_error != nullptr ? form_error->Reason() : std::string();
  Record(ShownMessage::Kind::kError, text, reason,
         form_error != nullptr ? form_error->Detail() : std::string());
  if (view_ != nullptr) view_->ShowError(text, title_, reason);
}

void TApplication::Run() {
  // Once Terminate has run, Run returns at once.
  if (view_ != nullptr && !terminated_) view_->RunLoop();
}

void TApplication::Terminate() {
  terminated_ = true;
  if (view_ != nullptr) view_->Quit();
}

void TApplication::Record(ShownMessage::Kind kind, std::string text, std::string reason,
                          std::string detail) {
  messages_.push_back({kind, std::move(text), std::move(reason), std::move(detail)});
  // The reference points into messages_, so a later push_back may invalidate it.
  if (OnMessage) OnMessage(messages_.back());
}

}  // namespace forms
