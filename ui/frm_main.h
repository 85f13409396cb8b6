#pragma once
// The main window: fixed layout, start-up sequence, the 50 ms exchange clock, the
// parameter box, the discrete I/O panel and the menu entry of the port settings.
// It owns the one instance of the exchange state, the memory table and the port
// configuration for the life of the program.
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "config/config_view.h"
#include "config/message_boxes.h"
#include "config/port_config.h"
#include "exchange/Modbus_lib.h"
#include "exchange/controller_map.h"
#include "exchange/main_window_view.h"
#include "exchange/reconnect.h"
#include "exchange/serial_port.h"
#include "exchange/timeout_learning.h"
#include "exchange/variant.h"
#include "port/step_spacing.h"
#include "ui/extra_panel.h"
#include "ui/line_edit_box.h"
#include "ui/wndSetCOM.h"

class QAction;
class QCloseEvent;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace Gui {

class CheckWindow;
class ExchangeMonitor;

class frm_main final : public QMainWindow, public Modbus::MainWindowView, public Module2::ConfigView {
  Q_OBJECT

 public:
  static constexpr int kInputCount = Modbus::Controller::kInputCount;
  static constexpr int kOutputCount = Modbus::Controller::kOutputCount;
  static constexpr int kTickMs = 50;

  // Creates the window with the layout's controls (one element of each control
  // array). The port, the message boxes and the program's folder (where the
  // configuration file lives) come from outside; `panel` builds the analog panel
  // of the full program and is empty for the other.
  frm_main(const Modbus::Variant& variant, Modbus::SerialPort& port, Module2::MessageBoxes& boxes,
           std::filesystem::path programDir, ExtraPanelFactory panel = nullptr, QWidget* parent = nullptr);
  ~frm_main() override;

  // The start-up sequence: configuration, slave list, control arrays, port, memory
  // table and its first read, show, timer. False when the user ended the program at
  // the port error: then the window was never shown and nothing was sent.
  bool Load();

  // A monotonic clock in microseconds; the steady clock unless a test sets its own.
  using MonotonicClock = std::function<int64_t()>;
  void SetClock(MonotonicClock clock) { clock_ = std::move(clock); }

  // What Timer1's timeout runs: Timer1_Timer, unless the step before is too close
  // (see port/step_spacing.h), in which case the tick is skipped.
  void OnTimerTick();

  // One Timer1 tick: the exchange step, then the title; returns the bytes the step
  // wrote. Unguarded: tests that run one tick at a time call it directly.
  int32_t Timer1_Timer();

  // Handlers, also called by the tests.
  void cmd_set_Click();
  void cmd_read_Click();
  void cmd_readall_Click();
  void cmd_writeall_Click();
  void txt_par_Change(int index);
  void txt_par_KeyPress(int index);  // Enter
  void mnu_settings_Click();
  // "Журнал обмена": shows the one monitor, creating it when there is none.
  void mnu_monitor_Click();
  // "Проверка контроллера": shows the one check window, creating it when there is none.
  void mnu_check_Click();

  // Modbus::MainWindowView
  int32_t SlaveAddress() const override;
  std::string StatusText() const override;
  void SetStatusText(const std::string& text) override;
  void SetDebugText(const std::string& text) override;
  void SetTransactionText(const std::string& text) override;
  void SetProtocolVersionText(const std::string& text) override;
  void SetSoftwareVersionText(const std::string& text) override;
  void SetOutputChecked(int32_t index, bool checked) override;
  void SetInputActive(int32_t index, bool active) override;
  Math::TextBox* ParamBox(int32_t index) override;
  std::string DecimalSeparator() const override;

  // Module2::ConfigView
  void ShowStatusNow(const std::string& text) override;
  int32_t SlaveListIndex() const override;

  // The exchange monitor while it is open, else null.
  ExchangeMonitor* Monitor() const;
  // The check window while it is open, else null.
  CheckWindow* ControllerCheck() const;

  // What tests, benchmarks and the screenshot program reach inside for: the clock,
  // the state and the controls (ui/frm_main_test_access.h).
  struct TestAccess;

  // Title before the first tick.
  static QString InitialTitle();
  // Title from the first tick on.
  static QString RunningTitle(const Module2::PortConfig& config);

 protected:
  // Closing the window ends the program: the settings dialog closes with it.
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildLayout(ExtraPanelFactory panel);
  void CreateArrayElements();
  // Opens the port with the configured settings and number; the failure's class.
  Modbus::PortResult OpenPort();
  // The port-error question; true when the user chose the settings dialog.
  bool AskPortError(Modbus::PortResult failure);
  // Shows the settings dialog modally, owned by this window, and waits for it.
  void RunSettingsDialogModal();
  Gui::wndSetCOM* CreateSettingsDialog(QWidget* owner);
  // The file's reply timeout, raised to a gateway's own turn.
  int32_t ConfiguredReplyTimeoutMs() const;
  // How long the next step waits for a reply: the configured timeout, raised to
  // what the window learned; a running check's recipe may raise it further.
  int32_t ReplyTimeoutInUseMs() const;
  // Shows it in the menu bar.
  void ShowReplyTimeout();

  // Controls, by the names of the layout. Arrays hold their elements by index.
  QWidget* client = nullptr;
  QAction* mnu_settings = nullptr;
  QAction* mnu_monitor = nullptr;
  QAction* mnu_check = nullptr;
  QAction* mnu_reply_timeout = nullptr;  // disabled: says how long a reply is waited for
  QGroupBox* frm_eds = nullptr;
  std::array<QLabel*, kInputCount> lbl_eds{};
  QGroupBox* frm_mb_addr = nullptr;
  std::array<QLineEdit*, 1> txt_par{};
  QPushButton* cmd_readall = nullptr;
  QPushButton* cmd_writeall = nullptr;
  QGroupBox* frm_dsout = nullptr;
  std::array<QCheckBox*, kOutputCount> chk_out{};
  QPushButton* cmd_read = nullptr;
  QPushButton* cmd_set = nullptr;
  QFrame* Line1 = nullptr;
  QLabel* lblc_tr_id = nullptr;
  QLabel* lbl_tr_id = nullptr;
  QLabel* lblc_sw_ver = nullptr;
  QLabel* lbl_sw_ver = nullptr;
  QLabel* lblc_pr_ver = nullptr;
  QLabel* lbl_pr_ver = nullptr;
  QFrame* Line4 = nullptr;
  QLabel* lblc_slad = nullptr;
  QComboBox* cmb_slad = nullptr;
  QLabel* lbl_dbg = nullptr;
  QLabel* lbl_sys_mes = nullptr;
  QTimer* Timer1 = nullptr;

  const Modbus::Variant variant_;
  Modbus::SerialPort& port_;
  Module2::MessageBoxes& boxes_;
  const std::filesystem::path programDir_;
  std::unique_ptr<Modbus::ExchangeState> exchange_;
  EEPROM::ParamTable params_;
  Module2::PortConfig config_;
  Modbus::ReconnectState reconnect_;
  // A slow controller learned by the window's exchange, and what the status line
  // says of it beside the link-up text once learned.
  Modbus::TimeoutLearning learning_;
  std::string learnedNote_;
  std::array<LineEditBox, 1> txt_par_box_;
  std::unique_ptr<ExtraPanel> panel_;
  QPointer<Gui::wndSetCOM> dialog_;
  MonotonicClock clock_;
  Port::StepGate stepGate_;  // the step before, for the spacing of the next
  // The running title and the port number and settings it was built from.
  QString runningTitle_;
  std::optional<std::pair<uint8_t, std::optional<std::string>>> runningTitleOf_;
  QPointer<ExchangeMonitor> monitor_;
  QPointer<CheckWindow> check_;
};

}  // namespace Gui
