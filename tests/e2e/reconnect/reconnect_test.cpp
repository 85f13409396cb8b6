// A replugged adapter: the pseudo-terminal under the running window is closed and
// made again at the same path. The window finds it again by itself, with no
// message, and the requests queued meanwhile reach the controller in order, each
// once. Judged on the wire, from the simulator's log.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
#include "tests/e2e/sim/sim_harness.h"
#include "tests/fakes/scripted_message_boxes.h"
#include "tests/support/wait_until.h"
#include "ui/analog_panel.h"
#include "ui/frm_main.h"
#include "ui/serial_port_names.h"
#include "ui/serial_port_service.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A socat pair whose two links can vanish (socat ends) and come back (a new socat,
// hence new pseudo-terminals, at the same two paths), like an adapter replugged.
class ReplugPair {
 public:
  explicit ReplugPair(const fs::path& dir) : sim_(dir / "sim"), master_(dir / "master") {}
  ~ReplugPair() { Unplug(); }
  ReplugPair(const ReplugPair&) = delete;
  ReplugPair& operator=(const ReplugPair&) = delete;

  std::string Sim() const { return sim_.string(); }
  std::string Master() const { return master_.string(); }

  bool Plug() {
    socat_ = ::fork();
    if (socat_ == 0) {
      const std::string a = "pty,raw,echo=0,link=" + Sim();
      const std::string b = "pty,raw,echo=0,link=" + Master();
      std::freopen("/dev/null", "w", stderr);
      ::execlp("socat", "socat", a.c_str(), b.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
      struct stat st{};
      if (::stat(sim_.c_str(), &st) == 0 && ::stat(master_.c_str(), &st) == 0) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  void Unplug() {
    if (socat_ <= 0) return;
    ::kill(socat_, SIGTERM);
    ::waitpid(socat_, nullptr, 0);
    socat_ = -1;
    std::error_code ec;
    fs::remove(sim_, ec);
    fs::remove(master_, ec);
  }

 private:
  fs::path sim_;
  fs::path master_;
  pid_t socat_ = -1;
};

std::unique_ptr<simtest::SimProcess> StartSim(const ReplugPair& pty) {
  auto sim = std::make_unique<simtest::SimProcess>(std::vector<std::string>{"--settings", "9600,n,8,2", pty.Sim()});
  if (!sim->next("INFO", 5000ms)) return nullptr;
  return sim;
}

using TestSupport::WaitUntil;

std::string Write202(int mask) {
  return simtest::Hex(simtest::WithCrc({0x01, 0x10, 0x00, 0xCA, 0x00, 0x01, 0x02, 0x00, static_cast<uint8_t>(mask)}));
}

TEST(Replug, TheVanishedPortIsFoundAgainAndTheQueuedRequestsGoOutInOrderOnce) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const fs::path programDir(dir.path().toStdU16String());
  ReplugPair pty(programDir);
  ASSERT_TRUE(pty.Plug());
  auto sim = StartSim(pty);
  ASSERT_NE(sim, nullptr);
  std::ofstream(Module2::ConfigFilePath(programDir), std::ios::binary)
      << "[PC config]\nCOM=1\nCOMSettings=9600,n,8,2\n[Ports]\nCOM1=" << pty.Master() << "\n";

  Ui::SerialPortService port(Ui::ConfigPortDeviceMap(programDir));
  Fakes::ScriptedMessageBoxes boxes;
  Ui::frm_main window(Modbus::kFullVariant, port, boxes, programDir, &Ui::MakeAnalogPanel);
  ASSERT_TRUE(window.Load());
  const auto rx = [&sim](const std::function<bool(const std::string&)>& match) {
    return [&sim, match] {
      return sim->next([&](const simtest::LogLine& l) { return l.tag == "RX" && match(l.rest); }, 1ms).has_value();
    };
  };
  ASSERT_TRUE(WaitUntil(rx([](const std::string&) { return true; }), 20000)) << "no frame before the unplugging";

  // Unplugged: the window finds its port gone and closes it.
  sim.reset();
  pty.Unplug();
  ASSERT_TRUE(WaitUntil([&port] { return !port.PortOpen() && port.Vanished(); }, 20000));
  // Three writes of the outputs queued while the device is away.
  for (int mask = 1; mask <= 3; ++mask) {
    for (int i = 0; i < 10; ++i) window.chk_out[static_cast<size_t>(i)]->setChecked(((mask >> i) & 1) != 0);
    window.cmd_set_Click();
  }

  // Away long enough for attempts at reopening to fail: every tick counts an exchange error.
  const int64_t errors = window.Exchange().ExchangeErrors.value_or(0);
  ASSERT_TRUE(WaitUntil(
      [&window, errors] { return window.Exchange().ExchangeErrors.value_or(0) > errors + 2 * Modbus::kReconnectTicks; },
      60000));

  // Plugged in again at the same path: the frames come back without any help.
  ASSERT_TRUE(pty.Plug());
  sim = StartSim(pty);
  ASSERT_NE(sim, nullptr);
  std::vector<std::string> frames;
  const auto collect = [&] {
    while (auto line = sim->next("RX", 1ms)) frames.push_back(line->rest);
    return frames.size() >= 2 && frames[frames.size() - 2] == Write202(3);
  };
  ASSERT_TRUE(WaitUntil(collect, 30000)) << "the port was not found again; frames: " << frames.size();
  EXPECT_TRUE(
      WaitUntil([&window] { return window.lbl_sys_mes->text() == "Связь с контроллером VTK установлена"; }, 20000));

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
