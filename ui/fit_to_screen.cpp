#include "ui/fit_to_screen.h"

#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace Gui {
namespace {

// What the window manager adds around the client area, estimated: the frame on
// three sides and a title bar of about two text lines.
int FrameSide(const QWidget& window) { return window.style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 4; }
int TitleBar(const QWidget& window) { return window.fontMetrics().height() * 2; }

const QScreen& ScreenOf(const QWidget& window) {
  const QWidget* parent = window.parentWidget();
  return *(parent != nullptr ? parent->screen() : window.screen());
}

}  // namespace

QSize ScreenRoom(const QWidget& window) {
  const QRect area = ScreenOf(window).availableGeometry();
  const int frameSide = FrameSide(window);
  return {area.width() - 2 * frameSide, area.height() - TitleBar(window) - frameSide};
}

void FitToScreen(QWidget& window, QSize wanted) {
  const QRect area = ScreenOf(window).availableGeometry();
  const QSize room = ScreenRoom(window);
  const QSize size = wanted.boundedTo(room).expandedTo(window.minimumSizeHint().boundedTo(room));
  window.resize(size);
  const int frameSide = FrameSide(window);
  window.move(area.left() + std::max(0, (area.width() - size.width() - 2 * frameSide) / 2),
              area.top() + std::max(0, (area.height() - size.height() - TitleBar(window) - frameSide) / 2));
}

}  // namespace Gui
