#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "forms/FormView.h"
#include "forms/TForm.h"

class QMessageBox;

namespace forms::qt {

class FormWindow;

// Shows a TForm in a real Qt window and feeds the user's clicks, resizes and
// close requests back into it. The model stays the truth; Refresh() copies it
// into the widgets.
class QtView : public FormView {
 public:
  QtView();
  ~QtView() override;

  // Builds the window's widgets for `form`. Message boxes work before this.
  void Attach(TForm& form);
  QWidget* Window() const;
  QWidget* WidgetFor(const TControl& control) const;

  void DispatchPending() override;
  void Refresh() override;
  void ShowMessage(std::string_view text, std::string_view caption) override;
  void ShowError(std::string_view text, std::string_view caption, std::string_view reason) override;
  void RunLoop() override;
  void Quit() override;

  // Tests: instead of waiting for the user, every box is shown, handed to this
  // hook, and closed.
  void SetBoxHook(std::function<void(QMessageBox&)> hook) { box_hook_ = std::move(hook); }

 private:
  struct Binding;
  void ShowBox(QMessageBox& box);
  void Bind(TControl& control);
  void ApplyTabOrder();
  void ShowBusy(bool busy);

  TForm* form_ = nullptr;
  std::unique_ptr<FormWindow> window_;
  std::vector<std::unique_ptr<Binding>> bindings_;
  std::function<void(QMessageBox&)> box_hook_;
  bool shown_busy_ = false;
  QPointer<QWidget> focus_before_command_;
};

}  // namespace forms::qt
