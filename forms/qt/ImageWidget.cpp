#include "forms/qt/ImageWidget.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>

namespace forms::qt {
namespace {

// A copy of one rectangle of a read-only picture (a mapped file's rows).
QImage CopyArea(const TBitmap& picture, const QRect& area) {
  QImage part(area.size(), QImage::Format_RGB32);
  for (int row = 0; row < area.height(); ++row) {
    auto* out = reinterpret_cast<std::uint32_t*>(part.scanLine(row));
    for (int column = 0; column < area.width(); ++column)
      out[column] = PackPixel(picture.Pixel(area.x() + column, area.y() + row));
  }
  return part;
}

}  // namespace

ImageWidget::ImageWidget(TImage& image, QWidget* parent) : QWidget(parent), image_(image) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ImageWidget::SyncFromModel() {
  const TBitmap& picture = image_.Picture();
  if (image_.PictureGeneration() != seen_picture_) {
    seen_picture_ = image_.PictureGeneration();
    seen_drawing_ = picture.Generation();
    picture.TakeChangedArea();
    update();
    return;
  }
  if (picture.Generation() == seen_drawing_) return;
  seen_drawing_ = picture.Generation();
  // Only what was drawn since: a preview growing cell by cell sends the display
  // a few rectangles a repaint, not the whole surface again.
  const TBitmap::Area changed = picture.TakeChangedArea();
  if (!changed.Empty())
    update(QRect(changed.left, changed.top, changed.right - changed.left,
                 changed.bottom - changed.top));
}

void ImageWidget::paintEvent(QPaintEvent* event) {
  const TBitmap& picture = image_.Picture();
  const QRect area = event->rect() & QRect(0, 0, picture.Width(), picture.Height());
  if (area.isEmpty()) return;
  QPainter painter(this);
  if (picture.Writable()) {
    // The surface's packed pixels are Qt's RGB32 words already: no copy.
    const QImage whole(reinterpret_cast<const uchar*>(picture.Row(0)), picture.Width(),
                       picture.Height(), static_cast<qsizetype>(picture.Width()) * 4,
                       QImage::Format_RGB32);
    painter.drawImage(area.topLeft(), whole, area);
  } else {
    painter.drawImage(area.topLeft(), CopyArea(picture, area));
  }
}

}  // namespace forms::qt
