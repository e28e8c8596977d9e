/*
 * Draws a TMemo's lines in a scroll area and turns keys, mouse and menu actions into TextCursor
 * moves, taking no typing. The vertical scroll bar counts lines, its value being the first line
 * shown, while the horizontal one counts pixels, with a range that only grows as wider lines are
 * painted or reached by the caret (widest_line_seen_). User actions end in CaretMoved, which
 * scrolls the caret into view, restarts the blink and repaints. SyncFromModel is the path for
 * changes to the text: it clamps the cursor and resizes the ranges. Copy streams the selection
 * from the model into a QString, checked against a clipboard size limit.
 */
#include "forms/qt/MemoWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "forms/Application.h"
#include "forms/SelectionCopy.h"

namespace forms::qt {
namespace {

// Pixels of padding left of and above the text; LineX, the row tops and PositionAt all count from
// it.
constexpr int kMargin = 2;
constexpr int kCaretWidth = 1;
// How often, in milliseconds, a drag held outside the view scrolls one more step.
constexpr int kDragScrollMs = 40;
// A longer line is shown cut there: laying out millions of characters at every
// paint would freeze the window. Keys, selection and copy still take it whole.
constexpr std::size_t kLongestShownLine = std::size_t{1} << 16;

// A bar is on for ssBoth or for the style naming its own direction, else hidden; a hidden bar
// still holds a value, so ScrollToCaret can scroll that way.
Qt::ScrollBarPolicy Policy(TScrollStyle style, bool vertical) {
  const bool on = style == TScrollStyle::ssBoth ||
                  style == (vertical ? TScrollStyle::ssVertical : TScrollStyle::ssHorizontal);
  return on ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
}

// Line numbers are int64 but a QScrollBar holds an int: a negative result such as Count() minus a
// page on a short text becomes 0, a huge one INT_MAX.
int ToScrollValue(std::int64_t value) {
  const auto limit = std::int64_t{std::numeric_limits<int>::max()};
  return static_cast<int>(std::clamp<std::int64_t>(value, 0, limit));
}

// Ctrl turns Left and Right into word moves and Home and End into text start and end; it has no
// effect on Up, Down and the page keys.
std::optional<CaretMove> MoveForKey(int key, bool ctrl) {
  switch (key) {
    case Qt::Key_Left:
      return ctrl ? CaretMove::kWordLeft : CaretMove::kLeft;
    case Qt::Key_Right:
      return ctrl ? CaretMove::kWordRight : CaretMove::kRight;
    case Qt::Key_Up:
      return CaretMove::kUp;
    case Qt::Key_Down:
      return CaretMove::kDown;
    case Qt::Key_Home:
      return ctrl ? CaretMove::kTextStart : CaretMove::kLineStart;
    case Qt::Key_End:
      return ctrl ? CaretMove::kTextEnd : CaretMove::kLineEnd;
    case Qt::Key_PageUp:
      return CaretMove::kPageUp;
    case Qt::Key_PageDown:
      return CaretMove::kPageDown;
    default:
      return std::nullopt;
  }
}

bool IsPageMove(CaretMove move) {
  return move == CaretMove::kPageUp || move == CaretMove::kPageDown;
}

std::string TooLargeText(std::uint64_t bytes) {
  // Rounds up to whole megabytes: 1 byte shows as 1 MB, 1048576 bytes as 1, 1048577 as 2.
  const auto megabytes = [](std::uint64_t n) { return std::to_string((n + (1 << 20) - 1) >> 20); };
  return "The selection (" + megabytes(bytes) + " MB) is too large for the clipboard: at most " +
         megabytes(kMaxClipboardBytes) + " MB can be copied.";
}

}  // namespace

MemoWidget::MemoWidget(TMemo& memo, QWidget* parent)
    : QAbstractScrollArea(parent), memo_(memo), cursor_(memo.Lines) {
  setVerticalScrollBarPolicy(Policy(memo.ScrollBars, true));
  setHorizontalScrollBarPolicy(Policy(memo.ScrollBars, false));
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  viewport()->setCursor(Qt::IBeamCursor);
  // Each tick flips the blink phase and repaints only the caret's rectangle, not the whole view.
  QObject::connect(&blink_, &QTimer::timeout, [this] {
    caret_shown_ = !caret_shown_;
    viewport()->update(CaretRect());
  });
  drag_scroll_.setInterval(kDragScrollMs);
  QObject::connect(&drag_scroll_, &QTimer::timeout, [this] { DragScrollStep(); });
}

void MemoWidget::SyncFromModel() {
  // seen_text_ starts at all ones, unlike the model's initial generation of 0, so the first call
  // syncs; later calls without a change cost one comparison.
  if (memo_.Lines.Generation() == seen_text_) return;
  seen_text_ = memo_.Lines.Generation();
  // The caret or anchor may now lie past the text's end, so they are clamped before anything is
  // drawn with them.
  cursor_.ClampToText();
  UpdateScrollRanges();
  viewport()->update();
}

int MemoWidget::VisibleLineCount() const {
  // Only whole lines count, and at least one, so page moves and the page step never become zero.
  return std::max(1, viewport()->height() / fontMetrics().lineSpacing());
}

void MemoWidget::UpdateScrollRanges() {
  // The largest first line lets the last line reach the bottom but no further: 100 lines with 20
  // in view give the range 0 to 80.
  verticalScrollBar()->setRange(0, ToScrollValue(memo_.Lines.Count() - VisibleLineCount()));
  verticalScrollBar()->setPageStep(VisibleLineCount());
  horizontalScrollBar()->setRange(0, std::max(0, widest_line_seen_ - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
}

void MemoWidget::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollRanges();
}

QString MemoWidget::LineText(std::int64_t line) const {
  if (line < 0 || line >= memo_.Lines.Count()) return {};
  // Latin-1 makes one QChar of each byte, so QString indices are the byte columns up to the cut.
  const std::string_view text = memo_.Lines.Line(line).substr(0, kLongestShownLine);
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// A column's x in the text's own coordinates, before horizontal scrolling.
int MemoWidget::LineX(const QString& text, std::int64_t column) const {
  // QString::left with a count past the end gives the whole string, so a column beyond the cut
  // measures the whole shown text.
  return kMargin + fontMetrics().horizontalAdvance(text.left(static_cast<qsizetype>(column)));
}

TextPosition MemoWidget::PositionAt(QPoint point) const {
  const int spacing = fontMetrics().lineSpacing();
  const int offset = point.y() - kMargin;
  // Rounds towards minus infinity, so a point above the margin gives row -1 (offset -1, spacing
  // 16) rather than 0, and a drag above the view reaches the line above.
  const int row = offset >= 0 ? offset / spacing : -1 - (-offset - 1) / spacing;
  const std::int64_t line =
      std::clamp<std::int64_t>(std::int64_t{verticalScrollBar()->value()} + row, 0,
                               std::max<std::int64_t>(0, memo_.Lines.Count() - 1));
  const QString text = LineText(line);
  const int x = point.x() + horizontalScrollBar()->value();
  // The first column boundary at or right of x, then whichever of it and the one
  // before is nearer.
  std::int64_t low = 0;
  std::int64_t high = text.size();
  // LineX grows with the column, so a binary search finds the boundary with only a logarithmic
  // number of prefix measurements.
  while (low < high) {
    const std::int64_t mid = (low + high) / 2;
    if (LineX(text, mid) < x)
      low = mid + 1;
    else
      high = mid;
  }
  // With boundaries at x 10 and 18 and the point at 13, low is the boundary at 18, but 13 - 10 <
  // 18 - 13, so the column before is taken.
  if (low > 0 && x - LineX(text, low - 1) < LineX(text, low) - x) --low;
  return {line, low};
}

void MemoWidget::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const QFontMetrics metrics = fontMetrics();
  const std::int64_t count = memo_.Lines.Count();
  const std::int64_t first = verticalScrollBar()->value();
  const int x = kMargin - horizontalScrollBar()->value();
  int widest = widest_line_seen_;
  // The row runs up to VisibleLineCount() inclusive, so the partly shown line at the bottom is
  // drawn too.
  for (int row = 0; row <= VisibleLineCount() && first + row < count; ++row) {
    const QString text = LineText(first + row);
    const int top = kMargin + row * metrics.lineSpacing();
    // The whole line is drawn plainly first; PaintSelection then paints over the selected part.
    painter.drawText(x, top + metrics.ascent(), text);
    PaintSelection(painter, first + row, text, top);
    widest = std::max(widest, metrics.horizontalAdvance(text) + 2 * kMargin);
  }
  PaintCaret(painter);
  // The horizontal range is only ever widened here, when a painted line was wider than any before.
  if (widest != widest_line_seen_) {
    widest_line_seen_ = widest;
    horizontalScrollBar()->setRange(0, std::max(0, widest_line_seen_ - viewport()->width()));
  }
}

// The selected part of a line on the highlight colour, and a space's width more
// when the selection goes on past the line's end, so a selected line break shows.
void MemoWidget::PaintSelection(QPainter& painter, std::int64_t line, const QString& text,
                                int top) {
  const TextPosition start = cursor_.SelectionStart();
  const TextPosition end = cursor_.SelectionEnd();
  if (!cursor_.HasSelection() || line < start.line || line > end.line) return;
  const std::int64_t from = line == start.line ? start.column : 0;
  // On the selection's last line it ends at the selection's column; on earlier lines at the end of
  // the shown text.
  const std::int64_t to = line == end.line ? end.column : text.size();
  // Lines above the selection's last line have their line break selected, shown as one space's
  // width.
  const int break_width = line < end.line ? fontMetrics().horizontalAdvance(QLatin1Char(' ')) : 0;
  const int scroll = horizontalScrollBar()->value();
  const int left = LineX(text, from) - scroll;
  const QRect band(left, top, LineX(text, to) - scroll - left + break_width,
                   fontMetrics().lineSpacing());
  const QPalette& colours = viewport()->palette();
  painter.save();
  painter.fillRect(band, colours.color(QPalette::Highlight));
  // Clipping to the band and drawing the whole line again in HighlightedText recolours just the
  // selected characters, with glyphs at the same x as the plain draw.
  painter.setClipRect(band);
  painter.setPen(colours.color(QPalette::HighlightedText));
  painter.drawText(kMargin - scroll, top + fontMetrics().ascent(), text);
  painter.restore();
}

void MemoWidget::PaintCaret(QPainter& painter) {
  if (hasFocus() && caret_shown_)
    painter.fillRect(CaretRect(), viewport()->palette().color(QPalette::Text));
}

// Where the caret is drawn in the viewport; empty when its line is out of view.
QRect MemoWidget::CaretRect() const {
  const TextPosition caret = cursor_.Caret();
  const std::int64_t row = caret.line - verticalScrollBar()->value();
  // A row equal to VisibleLineCount() still counts, matching the partly shown line that paintEvent
  // draws.
  if (row < 0 || row > VisibleLineCount()) return {};
  const int spacing = fontMetrics().lineSpacing();
  const int x = LineX(LineText(caret.line), caret.column) - horizontalScrollBar()->value();
  return {x, kMargin + static_cast<int>(row) * spacing, kCaretWidth, spacing};
}

void MemoWidget::keyPressEvent(QKeyEvent* event) {
  // Copy and Select All are matched as QKeySequence standard keys, so the platform's bindings for
  // them apply.
  if (event->matches(QKeySequence::Copy)) return Copy();
  if (event->matches(QKeySequence::SelectAll)) return SelectAll();
  const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
  const std::optional<CaretMove> move = MoveForKey(event->key(), ctrl);
  if (!move) return event->ignore();  // typing is not taken; the form may want the key
  // Taken before the move, so a page key can put the caret back on the same row of the view.
  const std::int64_t row_in_view = cursor_.Caret().line - verticalScrollBar()->value();
  cursor_.Move(*move, event->modifiers().testFlag(Qt::ShiftModifier), VisibleLineCount());
  // A page key turns the page: the caret keeps its row in the view.
  if (IsPageMove(*move))
    verticalScrollBar()->setValue(ToScrollValue(cursor_.Caret().line - row_in_view));
  // ScrollToCaret still runs after a page scroll and pulls the caret in when its kept row was out
  // of view.
  CaretMoved();
}

void MemoWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const bool extend = event->modifiers().testFlag(Qt::ShiftModifier);
  cursor_.MoveTo(PositionAt(event->position().toPoint()), extend);
  // Only a drag begun by a left press in this widget lets mouseMoveEvent extend the selection.
  dragging_ = true;
  CaretMoved();
}

void MemoWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !event->buttons().testFlag(Qt::LeftButton)) return;
  // Kept for DragScrollStep, which goes on using it while the mouse stays still outside the view.
  drag_point_ = event->position().toPoint();
  cursor_.MoveTo(PositionAt(drag_point_), true);
  CaretMoved();
  // Inside the view the move itself places the caret; outside, the timer keeps scrolling.
  if (viewport()->rect().contains(drag_point_))
    drag_scroll_.stop();
  else if (!drag_scroll_.isActive())
    drag_scroll_.start();
}

void MemoWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = false;
  drag_scroll_.stop();
}

void MemoWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  cursor_.SelectWordAt(PositionAt(event->position().toPoint()));
  // The press before a double-click started a drag; ending it keeps a later mouse move from
  // replacing the word selection.
  dragging_ = false;
  CaretMoved();
}

// Scrolls a line or a few columns towards where the mouse is held outside the
// view, and takes the selection along.
void MemoWidget::DragScrollStep() {
  const QRect view = viewport()->rect();
  // One line per tick vertically and about one average character per tick horizontally, towards
  // the side the mouse is past; both at a corner.
  const int lines = drag_point_.y() < view.top() ? -1 : drag_point_.y() > view.bottom() ? 1 : 0;
  const int step = fontMetrics().averageCharWidth();
  const int columns = drag_point_.x() < view.left()    ? -step
                      : drag_point_.x() > view.right() ? step
                                                       : 0;
  verticalScrollBar()->setValue(verticalScrollBar()->value() + lines);
  horizontalScrollBar()->setValue(horizontalScrollBar()->value() + columns);
  // Selects up to the held point again after scrolling, so the selection follows the text moving
  // under a still mouse.
  cursor_.MoveTo(PositionAt(drag_point_), true);
  RestartBlinking();
  viewport()->update();
}

void MemoWidget::contextMenuEvent(QContextMenuEvent* event) {
  // The menu is built anew for each request and deleted when exec returns.
  const std::unique_ptr<QMenu> menu(CreateContextMenu());
  menu->exec(event->globalPos());
}

QMenu* MemoWidget::CreateContextMenu() {
  auto* menu = new QMenu(this);
  QAction* copy = menu->addAction(QStringLiteral("&Copy"), [this] { Copy(); });
  copy->setObjectName(QStringLiteral("copy"));
  copy->setShortcut(QKeySequence::Copy);
  // Copy is disabled when nothing is selected; Select All is always enabled.
  copy->setEnabled(cursor_.HasSelection());
  menu->addSeparator();
  QAction* all = menu->addAction(QStringLiteral("Select &All"), [this] { SelectAll(); });
  all->setObjectName(QStringLiteral("selectAll"));
  all->setShortcut(QKeySequence::SelectAll);
  return menu;
}

void MemoWidget::Copy() {
  if (!cursor_.HasSelection()) return;
  const TextPosition start = cursor_.SelectionStart();
  const TextPosition end = cursor_.SelectionEnd();
  // The byte count comes before any copying; the QString is reserved only within the clipboard
  // limit, so an oversized selection allocates nothing up front.
  const std::uint64_t size = StoredSize(memo_.Lines, start, end);
  QString text;
  if (size <= kMaxClipboardBytes) text.reserve(static_cast<qsizetype>(size));
  const auto append = [&text](std::string_view piece) {
    text.append(QLatin1StringView(piece.data(), static_cast<qsizetype>(piece.size())));
  };
  // On kTooLarge the clipboard is left as it was and the user is told the size and the limit.
  if (CopySelection(memo_.Lines, start, end, append) == CopyResult::kTooLarge)
    return ShowMessage(TooLargeText(size));
  QGuiApplication::clipboard()->setText(text);
}

// Selects everything where the view is: jumping to the text's end would lose
// the reader's place.
void MemoWidget::SelectAll() {
  cursor_.SelectAll();
  RestartBlinking();
  viewport()->update();
}

void MemoWidget::CaretMoved() {
  ScrollToCaret();
  RestartBlinking();
  viewport()->update();
}

void MemoWidget::ScrollToCaret() {
  const TextPosition caret = cursor_.Caret();
  QScrollBar* vertical = verticalScrollBar();
  if (caret.line < vertical->value()) vertical->setValue(ToScrollValue(caret.line));
  const std::int64_t last_full_row = std::int64_t{vertical->value()} + VisibleLineCount() - 1;
  if (caret.line > last_full_row)
    vertical->setValue(ToScrollValue(caret.line - VisibleLineCount() + 1));
  // The caret's line may be wider than any seen so far: let the range reach it.
  const int x = LineX(LineText(caret.line), caret.column);
  widest_line_seen_ = std::max(widest_line_seen_, x + kCaretWidth + kMargin);
  QScrollBar* horizontal = horizontalScrollBar();
  horizontal->setRange(0, std::max(0, widest_line_seen_ - viewport()->width()));
  const int width = viewport()->width();
  // Scrolls so the caret keeps kMargin pixels from the view's left edge, or kMargin from the right
  // edge after its own width.
  if (x - kMargin < horizontal->value()) horizontal->setValue(x - kMargin);
  if (x + kCaretWidth + kMargin > horizontal->value() + width)
    horizontal->setValue(x + kCaretWidth + kMargin - width);
}

void MemoWidget::RestartBlinking() {
  caret_shown_ = true;
  // A flash time of zero or less means no blinking: the caret stays shown with the timer stopped;
  // each phase lasts half the flash time.
  const int flash = QApplication::cursorFlashTime();
  if (hasFocus() && flash > 0)
    blink_.start(flash / 2);
  else
    blink_.stop();
}

void MemoWidget::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  RestartBlinking();
  viewport()->update();
}

void MemoWidget::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  // Without focus PaintCaret draws nothing, whatever the blink phase; focusInEvent shows the caret
  // again.
  blink_.stop();
  viewport()->update();
}

}  // namespace forms::qt
