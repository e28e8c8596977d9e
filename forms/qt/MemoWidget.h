#pragma once

#include <QAbstractScrollArea>
#include <cstdint>

#include "forms/Controls.h"

namespace forms::qt {

// A text box that draws only the lines in view, straight from the model's text,
// so a text of hundreds of megabytes shows at once and scrolls freely.
class MemoWidget : public QAbstractScrollArea {
 public:
  MemoWidget(TMemo& memo, QWidget* parent);

  // Updates the scroll range and repaints when the text changed since the last look.
  void SyncFromModel();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void UpdateScrollRanges();
  int VisibleLineCount() const;

  TMemo& memo_;
  std::uint64_t seen_text_ = ~std::uint64_t{0};
  int widest_line_seen_ = 0;  // in pixels: grows as lines come into view
};

}  // namespace forms::qt
