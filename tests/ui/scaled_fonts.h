#pragma once
// A window at the common screen scales, offscreen: the application's fonts grown
// as at 96, 120, 144 and 192 dpi on a screen that keeps its size, so the larger
// scales show a window on a screen that is small for it.
#include <gtest/gtest.h>
#include <QApplication>
#include <QFont>

#include <functional>

namespace Tests::Ui {

// Runs `body` once a scale, under a trace naming the dpi; the fonts are put back after.
inline void AtEveryScale(const std::function<void(int dpi)>& body) {
  const QFont normal = QApplication::font();
  for (const int dpi : {96, 120, 144, 192}) {
    SCOPED_TRACE(dpi);
    QFont scaled = normal;
    scaled.setPointSizeF(normal.pointSizeF() * dpi / 96.0);
    QApplication::setFont(scaled);
    body(dpi);
  }
  QApplication::setFont(normal);
}

}  // namespace Tests::Ui
