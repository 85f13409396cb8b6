/*
 * Paints a per-second chart from a TrafficTimeline. SetNow fixes the right-edge second and the
 * span, then asks for a repaint. paintEvent reads each second's bin twice: first to find the
 * largest mean delay and pick a rounded scale, then to build the delay and error-share lines.
 * Margins, title layout and grid spacing come from the font metrics and the span at each paint, so
 * nothing is cached. The timeline is held by reference and must outlive the widget.
 */
#include "ui/monitor/traffic_plot.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace Gui {
namespace {

// The delay scale's top: the next of 10, 20, 50, 100, ... ms above the largest mean.
double DelayScaleMs(double largest) {
  double top = 10;
  // Steps alternate ×2, ×2.5, ×2, giving 10, 20, 50, 100, 200, 500 and so on, so a largest mean of
  // 37 ms stops at 50. Twelve steps cap the scale at 100000 ms, and larger means are drawn at the
  // frame's top.
  for (int k = 0; top < largest && k < 12; ++k) top *= (k % 3 == 1) ? 2.5 : 2;
  return top;
}

}  // namespace

TrafficPlot::TrafficPlot(const Monitor::TrafficTimeline& timeline, QWidget* parent)
    : QWidget(parent), timeline_(timeline) {
  setMinimumHeight(110);
}

void TrafficPlot::SetNow(int64_t second, int64_t firstSecond) {
  now_ = second;
  // Whole minutes since the first data, plus one: 150 s gives 3 minutes, a 180 s span, and the
  // clamp keeps it between 60 and 300 s.
  const int64_t minutes = (second - firstSecond) / 60 + 1;
  span_ = std::clamp<int64_t>(minutes * 60, kMinSpanSeconds, kMaxSpanSeconds);
  update();
}

void TrafficPlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().base());
  const QFontMetrics fm = p.fontMetrics();
  const int left = fm.horizontalAdvance(QStringLiteral("0000")) + 8;
  const int right = fm.horizontalAdvance(QStringLiteral("100%")) + 8;
  const QString delayTitle = QStringLiteral("Задержка ответа, мс (среднее за секунду)");
  const QString errorTitle = QStringLiteral("Ошибки обмена, %");
  const int plotWidth = std::max(width() - left - right, 10);
  // Both titles on one line when they fit, else one above the other.
  const bool oneLine =
      fm.horizontalAdvance(delayTitle) + fm.horizontalAdvance(errorTitle) + fm.averageCharWidth() * 2 <= plotWidth;
  // Leaves room for one or two title lines above the plot.
  const int top = fm.height() * (oneLine ? 1 : 2) + 4;
  const int bottom = fm.height() + 6;
  const QRectF area(left, top, plotWidth, std::max(height() - top - bottom, 10));

  // Means per second, and the scale they need.
  double largest = 0;
  for (int64_t s = now_ - span_ + 1; s <= now_; ++s) {
    const auto bin = timeline_.At(s);
    if (bin.delayCount > 0) largest = std::max(largest, bin.delaySumUs / 1000.0 / bin.delayCount);
  }
  const double scaleMs = DelayScaleMs(largest);
  // Maps second now_ − span_ to the left edge and now_ to the right. The loops start one second
  // later, so with a 60 s span the oldest point sits 1/60 of the width in.
  const auto x = [&](int64_t s) { return area.left() + area.width() * (s - (now_ - span_)) / span_; };

  // Frame, grid and scales.
  p.setPen(palette().color(QPalette::Mid));
  p.drawRect(area);
  for (int i = 1; i < 4; ++i) {
    const double y = area.top() + area.height() * i / 4;
    p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
  }
  // A line every minute for spans over a minute, else every 10 s. The loop stops short of both
  // edges, so a 300 s span gets four lines and a 60 s span five.
  const int64_t gridStep = span_ > 60 ? 60 : 10;
  for (int64_t m = 1; m < span_ / gridStep; ++m) {
    const double gx = x(now_ - m * gridStep);
    p.drawLine(QPointF(gx, area.top()), QPointF(gx, area.bottom()));
  }
  p.setPen(palette().color(QPalette::Text));
  p.drawText(QRectF(0, area.top() - fm.height() / 2.0, left - 4, fm.height()), Qt::AlignRight,
             QString::number(scaleMs, 'g', 4));
  p.drawText(QRectF(0, area.bottom() - fm.height() / 2.0, left - 4, fm.height()), Qt::AlignRight, QStringLiteral("0"));
  p.drawText(QRectF(area.right() + 4, area.top() - fm.height() / 2.0, right, fm.height()), Qt::AlignLeft,
             QStringLiteral("100%"));
  p.drawText(QRectF(area.right() + 4, area.bottom() - fm.height() / 2.0, right, fm.height()), Qt::AlignLeft,
             QStringLiteral("0%"));
  p.drawText(QRectF(area.left(), area.bottom() + 2, area.width(), fm.height()), Qt::AlignLeft,
             QStringLiteral("−%1 мин").arg(span_ / 60));
  p.drawText(QRectF(area.left(), area.bottom() + 2, area.width(), fm.height()), Qt::AlignRight,
             QStringLiteral("сейчас"));
  const QColor delayColor(0, 90, 200);
  const QColor errorColor(220, 0, 0);
  p.setPen(delayColor);
  const int titleWidth = static_cast<int>(area.width());
  p.drawText(QRectF(area.left(), 0, area.width(), fm.height()), Qt::AlignLeft,
             fm.elidedText(delayTitle, Qt::ElideRight, titleWidth));
  p.setPen(errorColor);
  p.drawText(QRectF(area.left(), oneLine ? 0 : fm.height(), area.width(), fm.height()), Qt::AlignRight,
             fm.elidedText(errorTitle, Qt::ElideRight, titleWidth));

  // The two lines; a second without data breaks them.
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath delay;
  QPainterPath errors;
  bool inDelay = false;
  bool inErrors = false;
  for (int64_t s = now_ - span_ + 1; s <= now_; ++s) {
    const auto bin = timeline_.At(s);
    const double px = x(s);
    if (bin.delayCount > 0) {
      const double ms = bin.delaySumUs / 1000.0 / bin.delayCount;
      const QPointF pt(px, area.bottom() - area.height() * std::min(ms / scaleMs, 1.0));
      // moveTo opens a new subpath, and lineTo continues it only while the previous second had
      // data.
      inDelay ? delay.lineTo(pt) : delay.moveTo(pt);
      inDelay = true;
    } else {
      inDelay = false;
    }
    if (bin.judged > 0) {
      // Errors 3 and judged 12 place the point a quarter of the height up.
      const QPointF pt(px, area.bottom() - area.height() * bin.errors / bin.judged);
      inErrors ? errors.lineTo(pt) : errors.moveTo(pt);
      inErrors = true;
    } else {
      inErrors = false;
    }
  }
  // Errors are painted first, so the delay line lies on top where they cross.
  p.setPen(QPen(errorColor, 1.5));
  p.drawPath(errors);
  p.setPen(QPen(delayColor, 1.5));
  p.drawPath(delay);
}

}  // namespace Gui
