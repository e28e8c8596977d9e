#include "forms/qt/QtView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <algorithm>

#include "forms/Application.h"
#include "forms/qt/FontMapping.h"
#include "forms/qt/ImageWidget.h"
#include "forms/qt/MemoWidget.h"

namespace forms::qt {

// The top-level window: passes resizes and close requests to the form.
class FormWindow : public QWidget {
 public:
  explicit FormWindow(TForm& form, QtView& view) : form_(form), view_(view) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (form_.CloseQuery())
      event->accept();
    else
      event->ignore();  // a command runs: the window closes when it ends
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (event->size() == QSize(form_.ClientWidth(), form_.ClientHeight())) return;
    form_.SetClientSize(event->size().width(), event->size().height());
    view_.Refresh();
  }

 private:
  TForm& form_;
  QtView& view_;
};

// A button that also clicks on Enter (Return or the keypad's), as buttons on
// the desktop do, not only on Space.
class FormButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && modifiers == Qt::NoModifier) {
      click();
      return;
    }
    QPushButton::keyPressEvent(event);
  }
};

// Keeps a message box in the middle of the screen whenever it takes its size:
// a box may grow as it is shown, after any placement made before.
class CentreOnScreen : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show || event->type() == QEvent::Resize) {
      auto* box = static_cast<QWidget*>(watched);
      if (QScreen* screen = box->screen()) {
        const QRect area = screen->availableGeometry();
        const QRect frame = box->frameGeometry();
        box->move(area.x() + (area.width() - frame.width()) / 2,
                  area.y() + (area.height() - frame.height()) / 2);
      }
    }
    return false;
  }
};

// One control and the widget that shows it.
struct QtView::Binding {
  TControl* control;
  QWidget* widget;
  QPushButton* button = nullptr;
  ImageWidget* image = nullptr;
  MemoWidget* memo = nullptr;
};

QtView::QtView() = default;
QtView::~QtView() = default;

void QtView::Attach(TForm& form) {
  form_ = &form;
  window_ = std::make_unique<FormWindow>(form, *this);
  window_->setFont(ToQFont(form.Font));
  QPalette palette = window_->palette();
  const QColor face = QColor::fromRgb(PackPixel(form.Color));
  palette.setColor(QPalette::Window, face);
  palette.setColor(QPalette::Button, face);
  window_->setPalette(palette);
  window_->setAutoFillBackground(true);
  for (const auto& control : form.Controls()) Bind(*control);
  ApplyTabOrder();
  window_->move(form.Left, form.Top);
  window_->resize(form.ClientWidth(), form.ClientHeight());
  Refresh();
}

void QtView::Bind(TControl& control) {
  auto binding = std::make_unique<Binding>();
  binding->control = &control;
  if (auto* button = dynamic_cast<TButton*>(&control)) {
    binding->button = new FormButton(window_.get());
    QObject::connect(binding->button, &QPushButton::clicked,
                     [this, button] { form_->Click(*button); });
    binding->widget = binding->button;
  } else if (auto* image = dynamic_cast<TImage*>(&control)) {
    binding->image = new ImageWidget(*image, window_.get());
    binding->widget = binding->image;
  } else if (auto* memo = dynamic_cast<TMemo*>(&control)) {
    binding->memo = new MemoWidget(*memo, window_.get());
    binding->widget = binding->memo;
  } else {
    binding->widget = new QWidget(window_.get());
  }
  binding->widget->setObjectName(QString::fromStdString(control.Name));
  if (control.Font) binding->widget->setFont(ToQFont(*control.Font));
  if (control.TabOrder < 0) binding->widget->setFocusPolicy(Qt::NoFocus);
  bindings_.push_back(std::move(binding));
}

void QtView::ApplyTabOrder() {
  std::vector<Binding*> stops;
  for (const auto& b : bindings_)
    if (b->control->TabOrder >= 0) stops.push_back(b.get());
  std::sort(stops.begin(), stops.end(),
            [](Binding* a, Binding* b) { return a->control->TabOrder < b->control->TabOrder; });
  for (std::size_t i = 1; i < stops.size(); ++i)
    QWidget::setTabOrder(stops[i - 1]->widget, stops[i]->widget);
}

QWidget* QtView::Window() const { return window_.get(); }

QWidget* QtView::WidgetFor(const TControl& control) const {
  for (const auto& b : bindings_)
    if (b->control == &control) return b->widget;
  return nullptr;
}

void QtView::Refresh() {
  if (!form_) return;
  if (form_->Busy() != shown_busy_) ShowBusy(form_->Busy());
  window_->setWindowTitle(QString::fromStdString(form_->Caption));
  for (const auto& b : bindings_) {
    const TControl& c = *b->control;
    const QRect bounds(c.Left, c.Top, c.Width, c.Height);
    if (b->widget->geometry() != bounds) b->widget->setGeometry(bounds);
    if (b->widget->isVisibleTo(window_.get()) != c.Visible) b->widget->setVisible(c.Visible);
    if (b->button) {
      const auto& model = static_cast<const TButton&>(c);
      const QString caption = QString::fromStdString(model.Caption);
      if (b->button->text() != caption) b->button->setText(caption);
      b->button->setEnabled(c.Enabled && !form_->Busy());
    }
    if (b->image) b->image->SyncFromModel();
    if (b->memo) b->memo->SyncFromModel();
  }
  if (!shown_busy_ && focus_before_command_) {
    // The buttons were disabled while the command ran, which took the focus
    // from them: the control that had it gets it back.
    if (focus_before_command_->isEnabled() && focus_before_command_->isVisible())
      focus_before_command_->setFocus(Qt::OtherFocusReason);
    focus_before_command_ = nullptr;
  }
}

// While a command runs, the pointer over the window is the busy cursor.
void QtView::ShowBusy(bool busy) {
  shown_busy_ = busy;
  if (busy) {
    // The window's own focus child: the window may not be the active one yet
    // (a click that arrived before the window manager's focus change).
    focus_before_command_ = window_->focusWidget();
    window_->setCursor(Qt::WaitCursor);
  } else {
    window_->unsetCursor();
  }
}

void QtView::DispatchPending() {
  Refresh();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtView::ShowBox(QMessageBox& box) {
  box.setStandardButtons(QMessageBox::Ok);
  box.setDefaultButton(QMessageBox::Ok);  // Enter
  box.setEscapeButton(QMessageBox::Ok);   // Esc
  CentreOnScreen centre;
  box.installEventFilter(&centre);
  Refresh();
  if (box_hook_) {
    box.show();
    box_hook_(box);
    box.close();
    return;
  }
  box.exec();
}

void QtView::ShowMessage(std::string_view text, std::string_view caption) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(caption.data(), caption.size()),
                  QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
  ShowBox(box);
}

// The error's fixed text, then the system's reason on a line of its own, as a
// sentence ("No space left on device."). The reason comes from the C library in
// the user's language and its encoding.
void QtView::ShowError(std::string_view text, std::string_view caption, std::string_view reason) {
  QString shown = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  if (!reason.empty())
    shown += '\n' + QString::fromLocal8Bit(TApplication::ErrorReportText(reason));
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(caption.data(), caption.size()), shown);
  box.setTextFormat(Qt::PlainText);
  ShowBox(box);
}

void QtView::RunLoop() {
  if (window_) window_->show();
  Refresh();
  QApplication::exec();
}

void QtView::Quit() { QCoreApplication::quit(); }

}  // namespace forms::qt
