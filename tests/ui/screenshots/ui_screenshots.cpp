// Saves PNG pictures of the two main windows, as they look with a controller
// answering, of the port settings dialog and of the controller check after a run:
// ui_screenshots <folder>.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "check/check_record.h"
#include "config/config_file.h"
#include "tests/fakes/engine_fixture.h"
#include "tests/fakes/fake_serial_port.h"
#include "tests/fakes/scripted_message_boxes.h"
#include "tests/ui/check/fake_controller.h"
#include "ui/analog_panel.h"
#include "ui/check/check_register_view.h"
#include "ui/check/check_window.h"
#include "ui/frm_main.h"
#include "ui/frm_main_test_access.h"
#include "ui/monitor/exchange_monitor.h"
#include "ui/wndSetCOM.h"

namespace {

std::filesystem::path ToPath(const QString& dir) { return std::filesystem::path(dir.toStdU16String()); }

bool Save(QWidget& widget, const QDir& folder, const char* name) {
  const QString file = folder.filePath(QString::fromLatin1(name));
  const bool ok = widget.grab().save(file, "PNG");
  std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(file));
  return ok;
}

// A window after a few exchanges: inputs 1, 3 and 6 active, versions, the
// parameter confirmed, outputs 2 and 5 read back.
bool ShootWindow(const QDir& folder, bool full, const char* name) {
  QTemporaryDir dir;
  const auto programDir = ToPath(dir.path());
  std::ofstream(Module2::ConfigFilePath(programDir)) << "[PC config]\nCOM=1\nCOMSettings=9600,n,8,2\n";
  Tests::Fakes::FakeSerialPort port;
  Tests::Fakes::ScriptedMessageBoxes boxes;
  Gui::frm_main window(full ? Modbus::kFullVariant : Modbus::kIoVariant, port, boxes, programDir,
                       full ? &Gui::MakeAnalogPanel : nullptr);
  if (!window.Load()) return false;
  Gui::frm_main::TestAccess::Clock(window).stop();
  const char* replies[] = {
      "01 64 00 0A 01 01",
      full ? "01 03 10 00 25 00 00 00 12 00 07 00 00 00 00 01 02 02 05"
           : "01 03 0C 00 25 00 00 00 12 00 07 01 02 02 05",
      "01 06 00 CB 00 01",
      "01 03 02 00 12",
  };
  for (const char* reply : replies) {
    port.Queue(Tests::Fakes::WithCrc(Tests::Fakes::Hex(reply)));
    window.Timer1_Timer();
  }
  QApplication::processEvents();
  return Save(window, folder, name);
}

bool ShootDialog(const QDir& folder) {
  QTemporaryDir dir;
  const auto programDir = ToPath(dir.path());
  Tests::Fakes::FakeSerialPort port;
  Tests::Fakes::ScriptedMessageBoxes boxes;
  Module2::PortConfig config{1, std::string("9600,n,8,2"), false};
  struct View final : Module2::ConfigView {
    void ShowStatusNow(const std::string&) override {}
    int32_t SlaveListIndex() const override { return 1; }
  } view;
  Gui::wndSetCOM dialog({port, config, view, boxes, programDir, nullptr}, nullptr);
  dialog.Load();
  dialog.show();
  QApplication::processEvents();
  return Save(dialog, folder, "wndSetCOM.png");
}

// "Проверка контроллера" before a check, at its first prompt, and after a whole
// check of the full program: every input applied and removed, the analog readings
// confirmed but for one.
bool ShootCheck(const QDir& folder) {
  QTemporaryDir dir;
  const auto programDir = ToPath(dir.path());
  std::ofstream(Module2::ConfigFilePath(programDir))
      << "[PC config]\nCOM=1\nCOMSettings=9600,n,8,2\n[Check record]\nOperator=Иванов И. И.\nSerial=VTK-0042\n";
  Tests::Fakes::FakeSerialPort port;
  Tests::Fakes::ScriptedMessageBoxes boxes;
  Tests::Ui::FakeController controller;
  controller.memory[10] = 1;
  Gui::frm_main window(Modbus::kFullVariant, port, boxes, programDir, &Gui::MakeAnalogPanel);
  if (!window.Load()) return false;
  Gui::frm_main::TestAccess::Clock(window).stop();
  int64_t nowUs = 0;
  window.SetClock([&nowUs] { return nowUs; });
  window.mnu_check_Click();
  Gui::CheckWindow& check = *window.ControllerCheck();
  check.show();
  QApplication::processEvents();
  bool ok = Save(check, folder, "check_window_idle.png");
  check.cmd_start_Click();
  bool promptShot = false;
  for (int tick = 0; tick < 20000 && check.Busy(); ++tick) {
    const QString prompt = check.lbl_prompt->text();
    if (!promptShot && !prompt.isEmpty()) {
      QApplication::processEvents();
      ok = Save(check, folder, "check_window_prompt.png") && ok;
      promptShot = true;
    }
    for (int i = 0; i < 6; ++i) {
      if (prompt == QStringLiteral("Подайте сигнал на вход %1").arg(i + 1)) controller.SetInput(i, true);
      if (prompt == QStringLiteral("Снимите сигнал со входа %1").arg(i + 1)) controller.SetInput(i, false);
    }
    if (prompt.startsWith(QStringLiteral("Аналоговый выход 2: 20 мА")))
      check.cmd_no_Click();
    else if (prompt.startsWith(QStringLiteral("Аналоговый выход")))
      check.cmd_yes_Click();
    controller.Answer(port);
    nowUs += 50'000;
    window.Timer1_Timer();
  }
  if (check.Busy()) return false;
  QApplication::processEvents();
  return Save(check, folder, "check_window.png") && ok;
}

// The main window at 9600 on a clock of the test's own, with "Журнал обмена" open:
// `feed(step, nowUs)` puts each of `steps` replies on the line and moves the clock,
// then the window ticks; the monitor is saved as `file`.
template <typename Feed>
bool ShootMonitorOf(Modbus::SerialPort& port, Tests::Fakes::FakeSerialPort& line, int steps, Feed feed,
                    const QDir& folder, const char* file) {
  QTemporaryDir dir;
  const auto programDir = ToPath(dir.path());
  std::ofstream(Module2::ConfigFilePath(programDir)) << "[PC config]\nCOM=1\nCOMSettings=9600,n,8,2\n";
  Tests::Fakes::ScriptedMessageBoxes boxes;
  Gui::frm_main window(Modbus::kFullVariant, port, boxes, programDir, &Gui::MakeAnalogPanel);
  if (!window.Load()) return false;
  Gui::frm_main::TestAccess::Clock(window).stop();
  int64_t nowUs = 0;
  window.SetClock([&nowUs] { return nowUs; });
  line.clock = [&nowUs] { return nowUs; };
  window.mnu_monitor_Click();
  Gui::ExchangeMonitor& monitor = *window.Monitor();
  window.Timer1_Timer();
  for (int step = 0; step < steps; ++step) {
    feed(step, nowUs);
    window.Timer1_Timer();
  }
  monitor.Refresh();
  monitor.LayOutRows();
  QApplication::processEvents();
  return Save(monitor, folder, file);
}

// "Журнал обмена" after a few seconds of a serial line at 9600: good replies, a
// checksum error, a silence and an exception, each reply stamped as it came.
bool ShootMonitor(const QDir& folder) {
  Tests::Fakes::FakeSerialPort port;
  // As ShootWindow's controller, with a garbled reply, a silence and an exception among them.
  static const std::array<const char*, 9> replies{"01 64 00 0A 01 01",
                                                  "01 03 10 00 25 00 00 00 12 00 07 00 00 00 00 01 02 02 05",
                                                  "garbled",
                                                  "01 06 00 CB 00 01",
                                                  "01 03 10 00 25 00 00 00 12 00 07 00 00 00 00 01 02 02 05",
                                                  "",
                                                  "01 86 06",
                                                  "01 06 00 CB 00 02",
                                                  "01 03 10 00 25 00 00 00 12 00 07 00 00 00 00 01 02 02 05"};
  const auto feed = [&port](int step, int64_t& nowUs) {
    const std::string reply = replies[static_cast<size_t>(step)];
    nowUs += 20'000 + 1'000 * (step % 3);
    if (reply == "garbled") {
      port.Queue({0x01, 0x06, 0x00, 0xCB, 0x00, 0x01, 0x12, 0x34});
    } else if (!reply.empty()) {
      port.Queue(Tests::Fakes::WithCrc(Tests::Fakes::Hex(reply.c_str())));
    }
    nowUs += 30'000;
  };
  return ShootMonitorOf(port, port, static_cast<int>(replies.size()), feed, folder, "monitor.png");
}

// The fake line as a translating gateway: the window's port, with a Modbus TCP
// transaction number for every request and a tap that hears of them.
struct GatewayPort final : Modbus::SerialPort {
  Tests::Fakes::FakeSerialPort line;
  Modbus::TransportTap* tap = nullptr;
  uint16_t transaction = 40;

  void AttachTransportTap(Modbus::TransportTap* t) override { tap = t; }
  Modbus::PortResult SetSettings(const std::optional<std::string>& s) override { return line.SetSettings(s); }
  Modbus::PortResult SetCommPort(int32_t n) override { return line.SetCommPort(n); }
  Modbus::PortResult SetPortOpen(bool open) override { return line.SetPortOpen(open); }
  bool PortOpen() const override { return line.PortOpen(); }
  int32_t InBufferCount() override { return line.InBufferCount(); }
  uint8_t Input() override { return line.Input(); }
  void Output(std::span<const uint8_t> frame) override {
    line.Output(frame);
    if (tap != nullptr) tap->RequestWrapped(++transaction);
  }
  std::optional<int64_t> FirstByteUs() const override { return line.FirstByteUs(); }
  std::optional<int64_t> LastByteUs() const override { return line.LastByteUs(); }
  int32_t LeastReplyTimeoutMs() const override { return 250; }
  std::string GatewayName() const override { return "шлюз 10.0.0.5:502, Modbus TCP"; }
};

// "Журнал обмена" through a translating gateway: transaction numbers, a stale reply
// of the transaction before dropped, the gateway's own exception for its line.
bool ShootGatewayMonitor(const QDir& folder) {
  GatewayPort port;
  static const std::array<const char*, 7> replies{"01 64 00 0A 01 01",
                                                  "01 03 10 00 25 00 00 00 12 00 07 00 00 00 00 01 02 02 05",
                                                  "stale",
                                                  "01 03 10 00 25 00 00 00 12 00 07 00 00 00 00 01 02 02 05",
                                                  "gateway",
                                                  "01 06 00 CB 00 02",
                                                  "01 03 10 00 25 00 00 00 12 00 07 00 00 00 00 01 02 02 05"};
  std::vector<uint8_t> previous;
  const auto feed = [&port, &previous](int step, int64_t& nowUs) {
    const std::string reply = replies[static_cast<size_t>(step)];
    nowUs += 9'000 + 1'000 * (step % 3);
    if (reply == "stale") {
      port.tap->ReplyDropped({previous, static_cast<uint16_t>(port.transaction - 1), port.transaction});
      port.tap->ReplyUnwrapped(port.transaction);
      port.line.Queue(Tests::Fakes::WithCrc(Tests::Fakes::Hex("01 06 00 CB 00 01")));
    } else if (reply == "gateway") {
      port.tap->GatewayAnswered(Tests::Fakes::WithCrc(Tests::Fakes::Hex("01 83 0B")), port.transaction);
      nowUs += 250'000;
    } else {
      previous = Tests::Fakes::WithCrc(Tests::Fakes::Hex(reply.c_str()));
      port.tap->ReplyUnwrapped(port.transaction);
      port.line.Queue(previous);
    }
    nowUs += 41'000;
  };
  return ShootMonitorOf(port, port.line, static_cast<int>(replies.size()), feed, folder, "monitor_gateway.png");
}

// "Журнал проверок" over a fortnight of checks: some units failing their outputs or
// their link first and passing on a second check, the plots under the table.
bool ShootRegister(const QDir& folder) {
  QTemporaryDir dir;
  const std::filesystem::path file = std::filesystem::path(dir.path().toStdString()) / "журнал проверок.csv";
  int unit = 0;
  for (int day = 1; day <= 14; ++day) {
    for (int k = 0; k < 6; ++k) {
      ++unit;
      const bool fails = (unit % 7 == 0) || (unit % 11 == 0);
      for (int attempt = 0; attempt < (fails ? 2 : 1); ++attempt) {
        Check::CheckRecord r;
        r.header.dateTime = QStringLiteral("2026-12-%1 %2:00:00")
                                .arg(day, 2, 10, QLatin1Char('0'))
                                .arg(8 + k + attempt, 2, 10, QLatin1Char('0'))
                                .toStdString();
        r.header.program = "vtk_check";
        r.header.programVersion = "1.0";
        r.header.operatorName = "Петров";
        r.header.serialNumber = QStringLiteral("SN-2612-%1").arg(unit, 4, 10, QLatin1Char('0')).toStdString();
        r.header.port = "/dev/ttyUSB0";
        r.header.settings = "9600,n,8,2";
        const bool failed = fails && attempt == 0;
        const Check::StepId bad = unit % 7 == 0 ? Check::StepId::Outputs : Check::StepId::Link;
        for (Check::StepId id : Check::kAllSteps)
          r.steps.push_back({id, failed && id == bad ? Check::Verdict::Failed : Check::Verdict::Passed, {}, {}});
        r.overall = failed ? Check::Verdict::Failed : Check::Verdict::Passed;
        if (!Check::AppendToRegister(file, r)) return false;
      }
    }
  }
  Gui::CheckRegisterView view(file, nullptr);
  view.resize(1280 * view.logicalDpiX() / 96, 800 * view.logicalDpiX() / 96);
  view.show();
  QApplication::processEvents();
  return Save(view, folder, "check_register.png");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
  if (!folder.exists() && !QDir().mkpath(folder.path())) return 1;
  bool ok = ShootWindow(folder, true, "vtk_ravu_test.png");
  ok = ShootWindow(folder, false, "vtk_io_test.png") && ok;
  ok = ShootDialog(folder) && ok;
  ok = ShootCheck(folder) && ok;
  ok = ShootRegister(folder) && ok;
  ok = ShootMonitor(folder) && ok;
  ok = ShootGatewayMonitor(folder) && ok;
  return ok ? 0 : 1;
}
