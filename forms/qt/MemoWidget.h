#pragma once

#include <QAbstractScrollArea>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <cstdint>

#include "forms/Controls.h"
#include "forms/TextCursor.h"

class QMenu;

namespace forms::qt {

// A text box that draws only the lines in view, straight from the model's text,
// so a text of hundreds of megabytes shows at once and scrolls freely. It has a
// caret and a selection (keys, mouse, Select All, Copy) but takes no typing: every
// text box of the form is filled by the program.
class MemoWidget : public QAbstractScrollArea {
 public:
  MemoWidget(TMemo& memo, QWidget* parent);

  // Updates the scroll range and repaints when the text changed since the last look.
  void SyncFromModel();

  const TextCursor& Cursor() const { return cursor_; }

  // Puts the selection on the clipboard, or tells the user that it is too large.
  void Copy();
  void SelectAll();

  // The context menu: Copy and Select All. The caller owns it.
  QMenu* CreateContextMenu();

  // The place in the text under a point of the viewport, brought into the text.
  TextPosition PositionAt(QPoint point) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void UpdateScrollRanges();
  int VisibleLineCount() const;
  QString LineText(std::int64_t line) const;
  int LineX(const QString& text, std::int64_t column) const;
  void PaintSelection(QPainter& painter, std::int64_t line, const QString& text, int top);
  void PaintCaret(QPainter& painter);
  QRect CaretRect() const;
  void CaretMoved();
  void ScrollToCaret();
  void RestartBlinking();
  void DragScrollStep();

  TMemo& memo_;
  TextCursor cursor_;
  std::uint64_t seen_text_ = ~std::uint64_t{0};
  int widest_line_seen_ = 0;  // in pixels: grows as lines come into view
  bool caret_shown_ = true;   // the blink's phase
  QTimer blink_;
  // A drag past the viewport's edge scrolls on while the mouse is held there.
  QTimer drag_scroll_;
  QPoint drag_point_;
  bool dragging_ = false;
};

}  // namespace forms::qt
