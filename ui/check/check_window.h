#pragma once
// "Проверка контроллера": the window of the controller check. Non-modal, one per
// program, owned by the main window. It starts and stops the check, shows each
// step's verdict and values, asks the operator what the unit cannot tell by itself,
// searches for the controller, saves or prints the record, and opens the register
// of checks. The exchange stays the main window's: the check queues on its ring and
// is advanced by its 50 ms tick.
#include <QWidget>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "check/check_engine.h"
#include "check/check_record.h"
#include "check/controller_search.h"
#include "config/message_boxes.h"
#include "config/port_config.h"
#include "exchange/Modbus_lib.h"
#include "exchange/serial_port.h"
#include "exchange/variant.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;
class QVBoxLayout;

namespace Gui {

class CheckRegisterView;
class PromptPanel;

// What the window needs of the main window, all owned there.
struct CheckWindowLinks {
  const Modbus::Variant& variant;
  Modbus::ExchangeState& exchange;
  Modbus::SerialPort& port;     // the search tries other speeds on it
  Module2::PortConfig& config;  // its line settings follow a controller found at another speed
  Module2::MessageBoxes& boxes;
  std::filesystem::path configDir;             // "тп.ini" (operator, serial number) and the register of checks
  std::function<int64_t()> clockUs;            // the main window's monotonic clock (the tests' fake)
  std::function<int32_t()> slaveAddress;       // `cmb_slad`
  std::function<void(int32_t)> selectAddress;  // sets `cmb_slad`
  std::function<void()> saveConfig;            // stores the port configuration (SaveConfig)
};

class CheckWindow final : public QWidget, private Check::CheckEvents {
  Q_OBJECT

 public:
  // Field lengths that fit the configuration's value limit in any script.
  static constexpr int kMaxFieldChars = 60;

  explicit CheckWindow(CheckWindowLinks links, QWidget* parent = nullptr);
  ~CheckWindow() override;

  // The traffic tap of the check's or the search's own requests; the main window
  // lends it the exchange step beside any other observer.
  Modbus::TrafficTap& Tap();
  // Called by the main window after each exchange step: the check judges what the
  // step reported and queues its next request.
  void AfterStep();
  // Brings the list, progress, prompt and buttons up to date.
  void Refresh();
  // A check or a search is under way (or still switching the outputs off).
  bool Busy() const;
  const Check::CheckState& State() const { return state_; }
  const Check::SearchState& Search() const { return search_; }
  // The record of the last check that ended; none before.
  const std::optional<Check::CheckRecord>& Record() const { return record_; }

  // Handlers, also called by the tests.
  void cmd_start_Click();
  void cmd_stop_Click();
  void cmd_search_Click();
  void cmd_yes_Click();
  void cmd_no_Click();
  void cmd_skip_Click();
  void cmd_save_Click();
  void cmd_print_Click();

  void cmd_register_Click();

  // Writes the record as PDF; false when there is none or the file was refused.
  bool SaveRecord(const QString& file);
  // Where the save dialog starts: the last folder used, else the documents folder,
  // the home folder or the working folder, with the record's own file name
  // (serial number, date and time).
  QString DefaultRecordPath() const;
  // The register of checks, in the configuration folder.
  std::filesystem::path RegisterPath() const;
  // "Журнал проверок", once opened; none before.
  CheckRegisterView* RegisterView() const { return registerView_; }

  QLineEdit* txt_operator = nullptr;
  QLineEdit* txt_serial = nullptr;
  QLabel* lbl_line = nullptr;  // the port, its settings and the address the check will use
  QTableWidget* grd_steps = nullptr;
  QProgressBar* prg_check = nullptr;
  QLabel* lbl_progress = nullptr;
  QLabel* lbl_verdict = nullptr;
  QGroupBox* frm_prompt = nullptr;
  QLabel* lbl_prompt = nullptr;
  QLabel* lbl_prompt_time = nullptr;
  QPushButton* cmd_yes = nullptr;
  QPushButton* cmd_no = nullptr;
  QPushButton* cmd_skip = nullptr;
  QPushButton* cmd_start = nullptr;
  QPushButton* cmd_stop = nullptr;
  QPushButton* cmd_search = nullptr;
  QCheckBox* chk_all_speeds = nullptr;
  QPushButton* cmd_save = nullptr;
  QPushButton* cmd_print = nullptr;
  QPushButton* cmd_register = nullptr;

 protected:
  // Closing stops a check under way; the outputs it set are switched off by the
  // requests it queues, which the main window's exchange still sends.
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // Check::CheckEvents
  void StepStarted(const Check::StepResult&) override { changed_ = true; }
  void StepEnded(const Check::StepResult&) override { changed_ = true; }
  void PromptShown(const Check::Prompt&) override { changed_ = true; }
  void PromptClosed() override { changed_ = true; }
  void CheckEnded() override { changed_ = true; }

  void BuildLayout();
  // The buttons in groups, as many groups to a row as `width` takes.
  void PlaceButtons(int width);
  std::array<std::vector<QWidget*>, 3> ButtonGroups() const;
  std::vector<int> ButtonGroupWidths() const;
  int ButtonGap() const;
  void FitToScreen();
  void ShowProgress();
  void ShowLine();
  // A found controller that is not the one checked: its results are not this unit's.
  void ForgetResults();
  void Answer(Check::Answer answer);
  void CheckFinished();
  void SearchFinished();
  Check::CheckLink Link() { return {links_.exchange, links_.variant, this}; }
  int64_t NowMs() const;

  CheckWindowLinks links_;
  Check::CheckState state_;
  Check::SearchState search_;
  std::unique_ptr<Check::OwnRequestsTap> checkTap_;
  std::unique_ptr<Check::SearchTap> searchTap_;
  std::optional<Check::CheckRecord> record_;
  std::unique_ptr<PromptPanel> prompt_;
  QString note_;  // what the last search (or a refused start) came to
  bool changed_ = true;
  int stoppedAtUnits_ = 0;  // the progress when "Остановить" was pressed
  QVBoxLayout* buttons_ = nullptr;
  std::vector<int> buttonRows_;  // how many button groups each row holds
  QTimer* lineWatch_ = nullptr;  // the port and address change in the main window
  CheckRegisterView* registerView_ = nullptr;
};

}  // namespace Gui
