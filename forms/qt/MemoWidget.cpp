#include "forms/qt/MemoWidget.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <limits>

namespace forms::qt {
namespace {

constexpr int kMargin = 2;

Qt::ScrollBarPolicy Policy(TScrollStyle style, bool vertical) {
  const bool on = style == TScrollStyle::ssBoth ||
                  style == (vertical ? TScrollStyle::ssVertical : TScrollStyle::ssHorizontal);
  return on ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
}

}  // namespace

MemoWidget::MemoWidget(TMemo& memo, QWidget* parent) : QAbstractScrollArea(parent), memo_(memo) {
  setVerticalScrollBarPolicy(Policy(memo.ScrollBars, true));
  setHorizontalScrollBarPolicy(Policy(memo.ScrollBars, false));
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
}

void MemoWidget::SyncFromModel() {
  if (memo_.Lines.Generation() == seen_text_) return;
  seen_text_ = memo_.Lines.Generation();
  UpdateScrollRanges();
  viewport()->update();
}

int MemoWidget::VisibleLineCount() const {
  return std::max(1, viewport()->height() / fontMetrics().lineSpacing());
}

void MemoWidget::UpdateScrollRanges() {
  const std::int64_t hidden = memo_.Lines.Count() - VisibleLineCount();
  const auto limit = std::int64_t{std::numeric_limits<int>::max()};
  verticalScrollBar()->setRange(0, static_cast<int>(std::clamp<std::int64_t>(hidden, 0, limit)));
  verticalScrollBar()->setPageStep(VisibleLineCount());
  horizontalScrollBar()->setRange(0, std::max(0, widest_line_seen_ - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
}

void MemoWidget::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollRanges();
}

void MemoWidget::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const QFontMetrics metrics = fontMetrics();
  const std::int64_t count = memo_.Lines.Count();
  const std::int64_t first = verticalScrollBar()->value();
  const int x = kMargin - horizontalScrollBar()->value();
  int widest = widest_line_seen_;
  for (int row = 0; row <= VisibleLineCount() && first + row < count; ++row) {
    const std::string_view line = memo_.Lines.Line(first + row);
    const QString text = QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
    painter.drawText(x, kMargin + row * metrics.lineSpacing() + metrics.ascent(), text);
    widest = std::max(widest, metrics.horizontalAdvance(text) + 2 * kMargin);
  }
  if (widest != widest_line_seen_) {
    widest_line_seen_ = widest;
    horizontalScrollBar()->setRange(0, std::max(0, widest_line_seen_ - viewport()->width()));
  }
}

}  // namespace forms::qt
