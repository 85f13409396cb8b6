#include "ui/check/register_bars.h"

#include <QPainter>
#include <algorithm>

namespace Gui {

RegisterBars::RegisterBars(QString title, QColor colour, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), colour_(colour) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void RegisterBars::SetBars(std::vector<Bar> bars, QString empty) {
  bars_ = std::move(bars);
  empty_ = std::move(empty);
  updateGeometry();
  update();
}

QSize RegisterBars::sizeHint() const {
  const QFontMetrics m = fontMetrics();
  const int lines = 1 + std::max<int>(1, int(bars_.size()));
  return {m.horizontalAdvance(QLatin1Char('0')) * 50, m.lineSpacing() * lines + m.lineSpacing() / 2};
}

void RegisterBars::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, false);
  const QFontMetrics m = fontMetrics();
  const int line = m.lineSpacing();
  QFont bold = font();
  bold.setBold(true);
  p.setFont(bold);
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(QRect(0, 0, width(), line), Qt::AlignLeft | Qt::AlignVCenter, title_);
  p.setFont(font());
  if (bars_.empty()) {
    p.drawText(QRect(0, line, width(), line), Qt::AlignLeft | Qt::AlignVCenter, empty_);
    return;
  }
  int labelWidth = 0;
  int valueWidth = 0;
  for (const Bar& b : bars_) {
    labelWidth = std::max(labelWidth, m.horizontalAdvance(b.label));
    valueWidth = std::max(valueWidth, m.horizontalAdvance(b.value));
  }
  const int gap = m.horizontalAdvance(QLatin1Char(' ')) * 2;
  labelWidth = std::min(labelWidth, width() / 3);
  const int barLeft = labelWidth + gap;
  const int barRoom = std::max(0, width() - barLeft - gap - valueWidth);
  for (size_t i = 0; i < bars_.size(); ++i) {
    const Bar& b = bars_[i];
    const int top = line * int(i + 1);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(0, top, labelWidth, line), Qt::AlignRight | Qt::AlignVCenter,
               m.elidedText(b.label, Qt::ElideRight, labelWidth));
    const int length = int(std::clamp(b.share, 0.0, 1.0) * barRoom + 0.5);
    const QRect bar(barLeft, top + line / 6, length, line - line / 3);
    p.fillRect(bar, colour_);
    p.drawText(QRect(barLeft + length + gap / 2, top, valueWidth + gap, line), Qt::AlignLeft | Qt::AlignVCenter,
               b.value);
  }
}

}  // namespace Gui
