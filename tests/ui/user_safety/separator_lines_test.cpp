// The separator lines Line1 and Line4 show at the screen scale of the run (96 dpi
// by default; ctest runs it again with QT_FONT_DPI at 120, 144 and 192): in a
// picture of the window, the line's converted position holds the text colour.
#include <QFrame>
#include <QImage>
#include <QPixmap>

#include "tests/ui/main_window/window_fixture.h"

namespace Tests::Ui {
namespace {

using SeparatorLines = WindowTest;

// Rows of device pixels at column x (device) between y0 and y1 (logical) in the text colour.
int DarkRows(const QImage& image, int x, int y0, int y1, QRgb ink) {
  const double dpr = image.devicePixelRatio();
  int rows = 0;
  for (int y = static_cast<int>(y0 * dpr); y < static_cast<int>(y1 * dpr + 0.999) && y < image.height(); ++y)
    if ((image.pixel(x, y) & 0xFFFFFFu) == (ink & 0xFFFFFFu)) ++rows;
  return rows;
}

TEST_F(SeparatorLines, BothLinesShowInBothPrograms) {
  for (const bool full : {true, false}) {
    SCOPED_TRACE(full ? "vtk_ravu_test" : "vtk_io_test");
    Gui::frm_main& w = Running(full);
    QApplication::processEvents();
    const QImage image = w.grab().toImage();
    const double dpr = image.devicePixelRatio();
    const QRgb ink = w.palette().color(QPalette::WindowText).rgb();
    for (QFrame* line : {Find<QFrame>("Line1"), Find<QFrame>("Line4")}) {
      SCOPED_TRACE(line->objectName().toStdString());
      const QPoint at = line->mapTo(&w, QPoint(0, 0));
      // A little above and below: the line may sit a pixel off, but it must be there.
      for (const int x : {at.x() + 2, at.x() + line->width() / 2, at.x() + line->width() - 3}) {
        SCOPED_TRACE(x);
        EXPECT_GE(DarkRows(image, static_cast<int>(x * dpr), at.y() - 1, at.y() + line->height() + 1, ink), 1);
      }
    }
  }
}

}  // namespace
}  // namespace Tests::Ui
