// A replugged adapter: the pseudo-terminal under the running window is closed and
// made again at the same path. The window finds it again by itself, with no
// message, and the requests queued meanwhile reach the controller in order, each
// once. Judged on the wire, from the simulator's log.
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "config/config_file.h"
#include "exchange/reconnect.h"
#include "port/config_port_device_map.h"
#include "port/serial_port_service.h"
#include "tests/e2e/sim/sim_harness.h"
#include "tests/fakes/scripted_message_boxes.h"
#include "tests/support/frame_crc.h"
#include "tests/support/hex.h"
#include "tests/support/pty_pair.h"
#include "tests/support/unhurried.h"
#include "tests/support/wait_until.h"
#include "ui/analog_panel.h"
#include "ui/frm_main.h"
#include "ui/frm_main_test_access.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Access = Gui::frm_main::TestAccess;

std::unique_ptr<simtest::SimProcess> StartSim(const TestSupport::PtyPair& pty) {
  auto sim = std::make_unique<simtest::SimProcess>(std::vector<std::string>{"--settings", "9600,n,8,2", pty.Sim()});
  if (!sim->Next("INFO", 5000ms)) return nullptr;
  // The frames are counted one by one: the simulator must hear each on its own.
  TestSupport::Unhurried(pty.SocatPid());
  TestSupport::Unhurried(sim->Pid());
  return sim;
}

using TestSupport::WaitUntil;

std::string Write202(int mask) {
  return TestSupport::ToHex(
      TestSupport::WithCrc({0x01, 0x10, 0x00, 0xCA, 0x00, 0x01, 0x02, 0x00, static_cast<uint8_t>(mask)}));
}

TEST(Replug, TheVanishedPortIsFoundAgainAndTheQueuedRequestsGoOutInOrderOnce) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const fs::path programDir(dir.path().toStdU16String());
  TestSupport::PtyPair pty(programDir);  // can vanish and come back at the same paths
  ASSERT_TRUE(pty.Ok());
  auto sim = StartSim(pty);
  ASSERT_NE(sim, nullptr);
  std::ofstream(Module2::ConfigFilePath(programDir), std::ios::binary)
      << "[PC config]\nCOM=1\nCOMSettings=9600,n,8,2\n[Ports]\nCOM1=" << pty.Master() << "\n";

  Gui::SerialPortService port(Gui::ConfigPortDeviceMap(programDir));
  Fakes::ScriptedMessageBoxes boxes;
  Gui::frm_main window(Modbus::kFullVariant, port, boxes, programDir, &Gui::MakeAnalogPanel);
  ASSERT_TRUE(window.Load());
  const auto rx = [&sim](const std::function<bool(const std::string&)>& match) {
    return [&sim, match] {
      return sim->Next([&](const simtest::LogLine& l) { return l.tag == "RX" && match(l.rest); }, 1ms).has_value();
    };
  };
  ASSERT_TRUE(WaitUntil(rx([](const std::string&) { return true; }), 20000)) << "no frame before the unplugging";

  // Unplugged: the window finds its port gone and closes it.
  sim.reset();
  pty.Unplug();
  ASSERT_TRUE(WaitUntil([&port] { return !port.PortOpen() && port.Vanished(); }, 20000));
  // Three writes of the outputs queued while the device is away.
  for (int mask = 1; mask <= 3; ++mask) {
    for (int i = 0; i < 10; ++i) Access::Control<QCheckBox>(window, "chk_out", i)->setChecked(((mask >> i) & 1) != 0);
    window.cmd_set_Click();
  }

  // Away long enough for attempts at reopening to fail: every tick counts an exchange error.
  const int64_t errors = Access::Exchange(window).ExchangeErrors.value_or(0);
  ASSERT_TRUE(WaitUntil(
      [&window, errors] {
        return Access::Exchange(window).ExchangeErrors.value_or(0) > errors + 2 * Modbus::kReconnectTicks;
      },
      60000));

  // Plugged in again at the same path: the frames come back without any help.
  ASSERT_TRUE(pty.Plug());
  sim = StartSim(pty);
  ASSERT_NE(sim, nullptr);
  std::vector<std::string> frames;
  const auto collect = [&] {
    while (auto line = sim->Next("RX", 1ms)) frames.push_back(line->rest);
    return frames.size() >= 2 && frames[frames.size() - 2] == Write202(3);
  };
  ASSERT_TRUE(WaitUntil(collect, 30000)) << "the port was not found again; frames: " << frames.size();
  EXPECT_TRUE(WaitUntil(
      [&window] {
        return Access::Control<QLabel>(window, "lbl_sys_mes")->text() == "Связь с контроллером VTK установлена";
      },
      20000));

  // In order, each in one run of retries (a late reply may repeat the same frame).
  std::vector<std::string> runs;
  for (const std::string& f : frames)
    if (runs.empty() || runs.back() != f) runs.push_back(f);
  std::vector<std::string> writes;
  for (const std::string& r : runs)
    if (r.rfind("01 10 00 CA", 0) == 0) writes.push_back(r);
  EXPECT_EQ(writes, (std::vector<std::string>{Write202(1), Write202(2), Write202(3)}));
  EXPECT_TRUE(boxes.asked.empty()) << "no message box on the way";
}

}  // namespace
