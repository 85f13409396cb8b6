#pragma once
// A small painted chart of the last minutes: the mean reply delay per second
// (blue, left scale in ms) and the share of failed exchanges per second (red,
// right scale in %). Painted with QPainter: two lines need no chart library.
#include <QWidget>
#include <cstdint>

#include "monitor/traffic_stats.h"

namespace Gui {

class TrafficPlot final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int64_t kMinSpanSeconds = 60;
  static constexpr int64_t kMaxSpanSeconds = 300;

  explicit TrafficPlot(const Monitor::TrafficTimeline& timeline, QWidget* parent = nullptr);
  // The second shown at the right edge (the monitor's clock, whole seconds) and
  // the first second with data: the span grows with it from 1 to 5 minutes.
  void SetNow(int64_t second, int64_t firstSecond);

  QSize sizeHint() const override { return {640, 150}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const Monitor::TrafficTimeline& timeline_;
  int64_t now_ = 0;
  int64_t span_ = kMinSpanSeconds;
};

}  // namespace Gui
