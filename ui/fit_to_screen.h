#pragma once
// Sizes a top-level window to the free area of its screen at any scale: a window
// taller or wider than that area would put its buttons out of reach.
#include <QSize>

class QWidget;

namespace Gui {

// The room a window's client area has on the screen its parent (or it) is on: the
// screen's available area less the frame and title bar the window manager adds.
QSize ScreenRoom(const QWidget& window);

// Resizes `window` to `wanted`, bounded by ScreenRoom, but not below its layout's
// minimum where that fits, and centres it in the available area.
void FitToScreen(QWidget& window, QSize wanted);

}  // namespace Gui
