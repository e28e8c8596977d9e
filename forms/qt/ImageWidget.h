#pragma once

#include <QWidget>
#include <cstdint>

#include "forms/Controls.h"

namespace forms::qt {

// A picture box: shows its picture unscaled from the top-left corner, painting
// only the part the window exposes, so a huge picture never becomes one pixmap.
class ImageWidget : public QWidget {
 public:
  ImageWidget(TImage& image, QWidget* parent);

  // Repaints when the picture was replaced or drawn on since the last look.
  void SyncFromModel();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TImage& image_;
  std::uint64_t seen_picture_ = ~std::uint64_t{0};
  std::uint64_t seen_drawing_ = ~std::uint64_t{0};
};

}  // namespace forms::qt
