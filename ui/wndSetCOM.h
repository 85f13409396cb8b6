#pragma once
// The port settings dialog. It lists the ports among COM1..COM16 that open at the
// moment, switches the main window's port to the entry picked, and on OK applies
// and stores the settings string. Whenever it closes it reopens the main window's
// port with the values then in force. It has no port of its own.
#include <QDialog>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "config/config_view.h"
#include "config/message_boxes.h"
#include "config/port_config.h"
#include "exchange/serial_port.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Gui {

// What the dialog works on; all of it belongs to the main window.
struct SettingsDialogLinks {
  Modbus::SerialPort& port;
  Module2::PortConfig& config;
  Module2::ConfigView& view;
  Module2::MessageBoxes& boxes;
  std::filesystem::path programDir;
  // Sets the main window's status line (no immediate repaint).
  std::function<void(const std::string&)> setStatus;
};

class wndSetCOM final : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kFirstPort = 1;
  static constexpr int kLastPort = 16;

  // Builds the controls; nothing touches the port until Load.
  wndSetCOM(SettingsDialogLinks links, QWidget* owner);
  ~wndSetCOM() override;

  // The load steps: remember the values in force, close the port, probe COM1 to
  // COM16, select the entry of the stored port, and try once more to open it.
  void Load();

  // Handlers, also called by the tests.
  void cmbCOMList_Click();
  void txt_settings_Change();
  void OK_Click();
  void Cancel_Click();

  // Port number of the selected entry; 0 when none is selected.
  int32_t SelectedPortNumber() const;

  QPushButton* OK = nullptr;
  QPushButton* Cancel = nullptr;  // the "Отмена" button
  QComboBox* cmbCOMList = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* txt_settings = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* Label7 = nullptr;

 protected:
  void done(int result) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The unload steps, run once whichever way the dialog closes.
  void Unload();
  void ReopenPort();
  void ReportReopenFailure();

  SettingsDialogLinks links_;
  uint8_t savedPortNumber_ = 0;
  std::optional<std::string> savedPortSettings_;
  bool unloaded_ = false;
};

}  // namespace Gui
