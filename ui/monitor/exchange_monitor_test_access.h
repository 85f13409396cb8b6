#pragma once
// The one way in to the exchange monitor for tests, benchmarks and the screenshot
// program: its recorder, its table model, its timer and its controls by name. The
// programs never include it.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include "ui/monitor/exchange_monitor.h"
#include "ui/monitor/traffic_model.h"
#include "ui/monitor/traffic_plot.h"

namespace Gui {

struct ExchangeMonitor::TestAccess {
  static Monitor::TrafficRecorder& Recorder(ExchangeMonitor& m) { return m.recorder_; }
  static TrafficModel& Model(ExchangeMonitor& m) { return *m.model_; }
  static int64_t WallOffsetUs(const ExchangeMonitor& m) { return m.wallOffsetUs_; }
  static QString CountersText(const ExchangeMonitor& m) { return m.CountersText(); }
  static bool Following(const ExchangeMonitor& m) { return m.following_; }
  static QTimer& RefreshTimer(ExchangeMonitor& m) { return *m.refresh; }
  static QCheckBox& HideIdle(ExchangeMonitor& m) { return *m.chk_hide_idle; }
  static QPushButton& Pause(ExchangeMonitor& m) { return *m.cmd_pause; }
  static QPushButton& Clear(ExchangeMonitor& m) { return *m.cmd_clear; }
  static QPushButton& SaveButton(ExchangeMonitor& m) { return *m.cmd_save; }
  static QPushButton& Reset(ExchangeMonitor& m) { return *m.cmd_reset; }
  static QTableView& Table(ExchangeMonitor& m) { return *m.grd_frames; }
  static QLabel& Counters(ExchangeMonitor& m) { return *m.lbl_counters; }
  static TrafficPlot& Plot(ExchangeMonitor& m) { return *m.plot; }
};

}  // namespace Gui
