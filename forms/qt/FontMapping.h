#pragma once

#include <QFont>

#include "forms/Controls.h"

namespace forms::qt {

// The named face when it is installed, else a face of the same kind (sans-serif,
// or monospace for a terminal font) at the same pixel height.
inline QFont ToQFont(const TFont& font) {
  QFont result(QString::fromStdString(font.Name));
  result.setStyleHint(font.Name == "Terminal" ? QFont::Monospace : QFont::SansSerif);
  result.setPixelSize(font.Height < 0 ? -font.Height : font.Height);
  result.setBold(font.Bold);
  return result;
}

}  // namespace forms::qt
