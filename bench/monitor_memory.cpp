// Resident memory of a program with the exchange monitor open and its journal
// full: the main window on a fake port, many more steps than the journal holds,
// the monitor's table brought up to date and painted every 50 steps. Prints
// VmRSS before the monitor opens and after.   monitor_memory [steps]   (default 120000)
#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "config/config_file.h"
#include "monitor/traffic_recorder.h"
#include "tests/fakes/engine_fixture.h"
#include "tests/fakes/fake_serial_port.h"
#include "tests/fakes/scripted_message_boxes.h"
#include "ui/analog_panel.h"
#include "ui/frm_main.h"
#include "ui/frm_main_test_access.h"
#include "ui/monitor/exchange_monitor_test_access.h"

namespace {

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const long steps = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 120000;
  QTemporaryDir dir;
  const std::filesystem::path programDir(dir.path().toStdU16String());
  std::ofstream(Module2::ConfigFilePath(programDir)) << "[PC config]\nCOM=1\nCOMSettings=9600,n,8,2\n";
  Tests::Fakes::FakeSerialPort port;
  Tests::Fakes::ScriptedMessageBoxes boxes;
  Gui::frm_main window(Modbus::kFullVariant, port, boxes, programDir, &Gui::MakeAnalogPanel);
  if (!window.Load()) return 1;
  Gui::frm_main::TestAccess::Clock(window).stop();
  QApplication::processEvents();
  const long before = ResidentKiB();

  window.mnu_monitor_Click();
  Gui::ExchangeMonitor& monitor = *window.Monitor();
  Gui::ExchangeMonitor::TestAccess::RefreshTimer(monitor).stop();
  const auto poll =
      Tests::Fakes::WithCrc(Tests::Fakes::Hex("01 03 10 00 25 00 00 00 00 00 01 00 00 00 00 01 02 03 0C"));
  const auto write = Tests::Fakes::WithCrc(Tests::Fakes::Hex("01 06 00 CB 00 01"));
  for (long i = 0; i < steps; ++i) {
    port.written.clear();
    port.Queue(i % 2 == 0 ? poll : write);
    window.Timer1_Timer();
    if (i % 50 == 0) {
      monitor.Refresh();
      QApplication::processEvents();
    }
  }
  monitor.Refresh();
  QApplication::processEvents();
  const long after = ResidentKiB();
  std::printf("journal: %zu frames (capacity %zu) after %ld steps\n",
              Gui::ExchangeMonitor::TestAccess::Recorder(monitor).Journal().Size(), Monitor::kJournalCapacity, steps);
  std::printf("resident: %ld KiB before the monitor opened, %ld KiB with its journal full (+%ld KiB)\n", before, after,
              after - before);
  return 0;
}
