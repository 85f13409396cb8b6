#pragma once
// The main window on fakes: a temporary program folder, a fake port and scripted
// message boxes, and helpers to read the request ring and the wire.
#include <gtest/gtest.h>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "exchange/request_ring.h"
#include "tests/fakes/engine_fixture.h"
#include "tests/fakes/fake_serial_port.h"
#include "tests/fakes/scripted_message_boxes.h"
#include "tests/support/wait_until.h"
#include "ui/analog_panel.h"
#include "ui/frm_main.h"
#include "ui/frm_main_test_access.h"
#include "ui/line_edit_box.h"
#include "ui/wndSetCOM_test_access.h"

namespace Tests::Ui {

// The QApplication of the test program's main.
inline QApplication& App() { return *static_cast<QApplication*>(QCoreApplication::instance()); }

inline std::filesystem::path ToPath(const QString& dir) { return std::filesystem::path(dir.toStdU16String()); }

inline void WriteFile(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
}

inline std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using Tests::Fakes::Pending;

inline std::vector<std::string> Written(const Tests::Fakes::FakeSerialPort& port) {
  std::vector<std::string> out;
  for (const auto& frame : port.written) out.push_back(Tests::Fakes::ToHex(frame));
  return out;
}

using Tests::Support::WaitUntil;
using Access = Gui::frm_main::TestAccess;
using DialogAccess = Gui::wndSetCOM::TestAccess;

// Runs `act` on the first modal window that shows up (polled, so a window that
// appears only after some events have run is still found). The watch ends with
// the guard object.
inline void OnModalWindow(QObject* guard, std::function<void(QWidget*)> act) {
  auto* timer = new QTimer(guard);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      timer->stop();
      timer->deleteLater();
      act(modal);
    }
  });
  timer->start();
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    ASSERT_TRUE(dir_.isValid());
    programDir = ToPath(dir_.path());
    port.open = false;  // closed until the start-up opens it
  }
  void TearDown() override {
    guard.reset();
    window.reset();
    QApplication::processEvents();
  }

  std::filesystem::path ConfigFile() const { return Module2::ConfigFilePath(programDir); }
  void WriteConfig(const std::string& text) { WriteFile(ConfigFile(), text); }

  // The window of the full (analog panel) or the reduced program; not loaded yet.
  Gui::frm_main& Make(bool full = true) {
    window = std::make_unique<Gui::frm_main>(full ? Modbus::kFullVariant : Modbus::kIoVariant, port, boxes, programDir,
                                             full ? &Gui::MakeAnalogPanel : nullptr);
    // The test's own clock, a tick further at every reading: each step the test
    // runs comes a whole tick after the one before, and after every reply queued.
    window->SetClock([this] { return clockUs += 50'000; });
    port.clock = [this] { return clockUs; };
    return *window;
  }

  // Loaded from a file naming port 1 at 9600,n,8,2, with the timer stopped so the
  // test runs every tick itself, and the start-up read taken off the ring.
  Gui::frm_main& Running(bool full = true) {
    WriteConfig("[PC config]\nCOM=1\nCOMSettings=9600,n,8,2\n");
    Make(full);
    EXPECT_TRUE(window->Load());
    Access::Clock(*window).stop();
    Modbus::DropPending(Exchange());
    return *window;
  }

  // The window's request ring.
  Modbus::TxQueue& Ring() { return Access::Exchange(*window).txQueue; }
  Modbus::ExchangeState& Exchange() { return Access::Exchange(*window); }
  // The window's control `name` (element `index` of a control array).
  template <class T>
  T* Find(const char* name, int index = 0) {
    T* control = Access::Control<T>(*window, name, index);
    EXPECT_NE(control, nullptr) << name << "[" << index << "]";
    return control;
  }
  // The parameter box's background, 0xRRGGBB.
  uint32_t ParamBackColor() { return Gui::LineEditBox(Find<QLineEdit>("txt_par")).BackColor(); }

  Tests::Fakes::FakeSerialPort port;
  int64_t clockUs = 0;
  Tests::Fakes::ScriptedMessageBoxes boxes;
  std::filesystem::path programDir;
  std::unique_ptr<Gui::frm_main> window;
  std::unique_ptr<QObject> guard = std::make_unique<QObject>();

 private:
  QTemporaryDir dir_;
};

}  // namespace Tests::Ui
