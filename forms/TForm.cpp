#include "forms/TForm.h"

#include <exception>
#include <new>

#include "forms/Application.h"
#include "pictures/Errors.h"

namespace forms {

TForm::TForm() = default;

void TForm::SetClientSize(std::int32_t width, std::int32_t height) {
  const std::int32_t grow_x = width - ClientWidth();
  const std::int32_t grow_y = height - ClientHeight();
  Width += grow_x;
  Height += grow_y;
  for (const auto& control : controls_) {
    const TAnchors& a = control->Anchors;
    if (a.Left && a.Right)
      control->Width += grow_x;
    else if (a.Right)
      control->Left += grow_x;
    if (a.Top && a.Bottom)
      control->Height += grow_y;
    else if (a.Bottom)
      control->Top += grow_y;
  }
}

void TForm::Click(TButton& button) {
  if (busy_ || !button.Enabled || !button.OnClick) return;
  RunCommand(button.OnClick);
}

void TForm::RunCommand(const std::function<void()>& command) {
  if (busy_) return;
  busy_ = true;
  RefreshView();
  try {
    command();
  } catch (const std::bad_alloc&) {
    // A text or picture larger than memory: say so in words, and the window goes on.
    Application->ShowException(EOutOfResources("Out of memory"));
  } catch (const std::exception& error) {
    Application->ShowException(error);
  }
  // Clicks that arrived during the command meet disabled buttons, not the next command.
  Application->ProcessMessagesNow();
  busy_ = false;
  RefreshView();
  if (close_pending_) Close();
}

bool TForm::CloseQuery() {
  if (busy_) {
    close_pending_ = true;
    return false;
  }
  Close();
  return true;
}

void TForm::Close() {
  closed_ = true;
  Application->Terminate();
}

void TForm::RefreshView() {
  if (FormView* view = Application->View()) view->Refresh();
}

}  // namespace forms
