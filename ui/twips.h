#pragma once
// Window layout is given in twips (1/1440 inch). 15 twips make one pixel at
// 96 dpi; at other logical dpi the layout scales with the fonts.
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QWidget>
#include <cmath>

namespace Gui {

class Twips {
 public:
  explicit Twips(double logicalDpi = 96.0) : dpi_(logicalDpi > 0 ? logicalDpi : 96.0) {}

  // The logical dpi of the screen the widget is on (of the primary screen when it
  // has none yet).
  static Twips ForWidget(const QWidget* widget) {
    const QScreen* screen = widget != nullptr ? widget->screen() : nullptr;
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return Twips(screen != nullptr ? screen->logicalDotsPerInch() : 96.0);
  }

  int ToPixels(int twips) const { return static_cast<int>(std::lround(twips * dpi_ / 1440.0)); }
  QRect Rect(int left, int top, int width, int height) const {
    return {ToPixels(left), ToPixels(top), ToPixels(width), ToPixels(height)};
  }
  QSize Size(int width, int height) const { return {ToPixels(width), ToPixels(height)}; }
  double Dpi() const { return dpi_; }

 private:
  double dpi_;
};

}  // namespace Gui
