#pragma once
// "Журнал обмена": the exchange monitor window. While it exists its recorder is
// the exchange step's tap; closing it detaches the tap and frees the journal, so
// a closed monitor costs the step nothing. The view catches up with the recorder
// a few times a second, not per frame.
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "exchange/Modbus_lib.h"
#include "exchange/serial_port.h"
#include "exchange/variant.h"
#include "monitor/traffic_recorder.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QTableView;
class QTimer;

namespace Gui {

class TrafficModel;
class TrafficPlot;

class ExchangeMonitor final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRefreshMs = 500;

  // clockUs: monotonic microseconds, the clock of the port's arrival stamps. The
  // port tells the line's character time, which bounds how soon a reply may come,
  // whether it is a gateway, and (a gateway speaking Modbus TCP) its transaction
  // numbers and the replies it dropped.
  ExchangeMonitor(const Modbus::Variant& variant, Modbus::ExchangeState& exchange, Modbus::SerialPort& port,
                  std::function<int64_t()> clockUs, QWidget* parent = nullptr);
  ~ExchangeMonitor() override;

  // "filtered" start of the demo hook: the idle exchange hidden.
  void HideIdle();
  // Brings rows, counters and plot up to date (the refresh timer calls it).
  void Refresh();
  // Saves the whole journal, CSV when the name ends in ".csv", else text.
  bool Save(const QString& path) const;
  // Lays the rows out now, for a picture taken before the event loop runs again.
  void LayOutRows();

  struct TestAccess;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void chk_hide_idle_Toggled(bool hide);
  void cmd_pause_Toggled(bool paused);
  void cmd_clear_Click();
  void cmd_reset_Click();
  void cmd_save_Click();

  QString CountersText() const;
  void ShowCounters();
  void PlaceButtons();
  void FitToScreen();
  void FitColumns();
  // A gateway's round trip and transaction numbers, once the port tells of them.
  void ShowTransport();
  // The view follows the newest row unless the user has scrolled away from the end.
  void ScrollMoved(int value);
  void ScrollRangeChanged(int maximum);

  QCheckBox* chk_hide_idle = nullptr;
  QPushButton* cmd_pause = nullptr;
  QPushButton* cmd_clear = nullptr;
  QPushButton* cmd_save = nullptr;
  QPushButton* cmd_reset = nullptr;
  QTableView* grd_frames = nullptr;
  QLabel* lbl_counters = nullptr;
  TrafficPlot* plot = nullptr;
  QTimer* refresh = nullptr;
  QGridLayout* buttons_ = nullptr;

  Modbus::ExchangeState& exchange_;
  Modbus::SerialPort& port_;
  Monitor::TrafficRecorder recorder_;
  const int64_t wallOffsetUs_;
  int64_t countersSinceUs_;
  TrafficModel* model_ = nullptr;
  uint64_t shownSeq_ = 0;  // journal NextSeq at the last refresh
  int64_t shownSecond_ = -1;
  bool following_ = true;
  int scrolling_ = 0;     // >0 while the monitor itself moves the view
  bool twoRows_ = false;  // the check box above the buttons, for a narrow window
  QString saveFolder_;    // where the last journal went
};

}  // namespace Gui
