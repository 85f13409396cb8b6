// A replugged adapter: the pseudo-terminal under the running window is closed and
// made again at the same path. The window finds it again by itself, with no
// message, and the requests queued meanwhile reach the controller in order, each
// once. A name left behind by a killed pair is never opened again. Judged on the
// wire, from the simulators' logs.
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
#include "tests/fakes/scripted_message_boxes.h"
#include "tests/support/frame_crc.h"
#include "tests/support/hex.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sim_harness.h"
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

std::unique_ptr<Tests::Support::SimProcess> StartSim(const Tests::Support::PtyPair& pty) {
  auto sim =
      std::make_unique<Tests::Support::SimProcess>(std::vector<std::string>{"--settings", "9600,n,8,2", pty.Sim()});
  if (!sim->Next("INFO", 5000ms)) return nullptr;
  // The frames are counted one by one: the simulator must hear each on its own.
  Tests::Support::Unhurried(pty.SocatPid());
  Tests::Support::Unhurried(sim->Pid());
  return sim;
}

using Tests::Support::WaitUntil;

std::string Write202(int mask) {
  return Tests::Support::ToHex(
      Tests::Support::WithCrc({0x01, 0x10, 0x00, 0xCA, 0x00, 0x01, 0x02, 0x00, static_cast<uint8_t>(mask)}));
}

TEST(Replug, TheVanishedPortIsFoundAgainAndTheQueuedRequestsGoOutInOrderOnce) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const fs::path programDir(dir.path().toStdU16String());
  Tests::Support::PtyPair pty(programDir);  // can vanish and come back at the same paths
  ASSERT_TRUE(pty.Ok());
  auto sim = StartSim(pty);
  ASSERT_NE(sim, nullptr);
  std::ofstream(Module2::ConfigFilePath(programDir), std::ios::binary)
      << "[PC config]\nCOM=1\nCOMSettings=9600,n,8,2\n[Ports]\nCOM1=" << pty.Master() << "\n";

  Port::SerialPortService port(Port::ConfigPortDeviceMap(programDir));
  Tests::Fakes::ScriptedMessageBoxes boxes;
  Gui::frm_main window(Modbus::kFullVariant, port, boxes, programDir, &Gui::MakeAnalogPanel);
  ASSERT_TRUE(window.Load());
  const auto rx = [&sim](const std::function<bool(const std::string&)>& match) {
    return [&sim, match] {
      return sim->Next([&](const Tests::Support::LogLine& l) { return l.tag == "RX" && match(l.rest); }, 1ms)
          .has_value();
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

// A name left behind: the pair under the running window is killed, and a
// stranger's pair takes its pseudo-terminal numbers. Reached through the raw
// /dev/pts/N, or through the link socat left dangling at it, the number now
// stands for the stranger's line: the window keeps trying the name and never
// opens it, and nothing reaches the stranger.
struct LeftBehind {
  const char* name;
  bool throughLink;
};

class NameLeftBehind : public ::testing::TestWithParam<LeftBehind> {};

TEST_P(NameLeftBehind, IsNotReopenedWhenAStrangerTakesItsNumber) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const fs::path programDir(dir.path().toStdU16String());
  Tests::Support::PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  auto sim = StartSim(pty);
  ASSERT_NE(sim, nullptr);
  const std::string number = fs::canonical(pty.Master()).string();
  const std::string name = GetParam().throughLink ? pty.Master() : number;
  std::ofstream(Module2::ConfigFilePath(programDir), std::ios::binary)
      << "[PC config]\nCOM=1\nCOMSettings=9600,n,8,2\n[Ports]\nCOM1=" << name << "\n";

  Port::SerialPortService port(Port::ConfigPortDeviceMap(programDir));
  Tests::Fakes::ScriptedMessageBoxes boxes;
  Gui::frm_main window(Modbus::kFullVariant, port, boxes, programDir, &Gui::MakeAnalogPanel);
  ASSERT_TRUE(window.Load());
  ASSERT_TRUE(WaitUntil([&sim] { return sim->Next("RX", 1ms).has_value(); }, 20000)) << "no frame before the kill";

  sim.reset();
  pty.Kill();
  ASSERT_TRUE(WaitUntil([&port] { return !port.PortOpen() && port.Vanished(); }, 20000));
  // The window lets go of the terminal on a later pass of its loop; until then the
  // number is not free. Two ticks later it is.
  const auto errorsAfter = [&window](int64_t count) {
    return [&window, count] { return Access::Exchange(window).ExchangeErrors.value_or(0) > count; };
  };
  ASSERT_TRUE(WaitUntil(errorsAfter(Access::Exchange(window).ExchangeErrors.value_or(0) + 1), 20000));

  // New pairs until one of them holds the number again; the numbers just freed
  // are the lowest, so the first one nearly always does.
  std::vector<std::unique_ptr<Tests::Support::PtyPair>> strangers;
  std::string strangerEnd;
  std::string given;
  while (strangerEnd.empty() && strangers.size() < 16) {
    auto pair = std::make_unique<Tests::Support::PtyPair>();
    ASSERT_TRUE(pair->Ok());
    const std::string sim = fs::canonical(pair->Sim()).string(), master = fs::canonical(pair->Master()).string();
    given += " " + sim + " " + master;
    if (master == number) strangerEnd = pair->Sim();
    if (sim == number) strangerEnd = pair->Master();
    strangers.push_back(std::move(pair));
  }
  // Another program on the machine may hold it now: nothing to judge then.
  if (strangerEnd.empty()) GTEST_SKIP() << number << " was not given out again; given:" << given;
  Tests::Support::SimProcess stranger({"--settings", "9600,n,8,2", strangerEnd});
  ASSERT_TRUE(stranger.Next("INFO", 5000ms).has_value());

  // Three attempts at reopening: every tick counts an exchange error.
  ASSERT_TRUE(
      WaitUntil(errorsAfter(Access::Exchange(window).ExchangeErrors.value_or(0) + 3 * Modbus::kReconnectTicks), 60000));
  EXPECT_FALSE(port.PortOpen());
  EXPECT_TRUE(port.Vanished()) << "still looking for its own device";
  EXPECT_FALSE(stranger.Next(Tests::Support::IsRequest, 1ms).has_value()) << "a frame reached the stranger's line";
  EXPECT_TRUE(boxes.asked.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, NameLeftBehind,
                         ::testing::Values(LeftBehind{"RawPseudoTerminal", false}, LeftBehind{"DanglingLink", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
