// Faults end to end: the full program's window, with the real serial port
// service and its configuration file, against vtk_sim's fault modes. The test
// runs the exchange steps itself and waits between them for what vtk_sim logs
// (the request heard, the reply sent), never for a time; it judges from the
// window's status line and from the wire.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "exchange/exchange_step.h"
#include "exchange/request_ring.h"
#include "exchange/status_texts.h"
#include "port/config_port_device_map.h"
#include "port/serial_port_names.h"
#include "port/serial_port_service.h"
#include "tests/fakes/scripted_message_boxes.h"
#include "tests/support/await_outcome.h"
#include "tests/support/frame_crc.h"
#include "tests/support/hex.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sim_harness.h"
#include "tests/support/tick_clock.h"
#include "ui/analog_panel.h"
#include "ui/frm_main.h"
#include "ui/frm_main_test_access.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Access = Gui::frm_main::TestAccess;

const std::string kLinkUp = Modbus::kTextLinkUp;
const std::string kNoAnswer = Modbus::kTextNoAnswer;
const std::string kCrcMismatch = Modbus::kTextCrcMismatch;

using Tests::Support::Await;

class FaultsVsSim : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.Ok());
    sim = std::make_unique<Tests::Support::SimProcess>(std::vector<std::string>{pty.Sim()});
    ASSERT_TRUE(sim->Next("INFO", 3000ms).has_value());

    ASSERT_TRUE(folder.isValid());
    const fs::path dir(folder.path().toStdU16String());
    std::ofstream(dir / fs::path(u8"тп.ini"), std::ios::binary)
        << "[PC config]\nCOM=1\nCOMSettings=9600,n,8,2\n[Ports]\nCOM1=" << pty.Master() << "\n";
    port = std::make_unique<Port::SerialPortService>(Port::ConfigPortDeviceMap(dir));
    window = std::make_unique<Gui::frm_main>(Modbus::kFullVariant, *port, boxes, dir, &Gui::MakeAnalogPanel);
    ASSERT_TRUE(window->Load());
    Access::Clock(*window).stop();  // the test runs the steps
    ASSERT_TRUE(port->PortOpen());
  }

  void TearDown() override {
    window.reset();
    port.reset();
    QApplication::processEvents();
  }

  // One exchange step of the window's engine, then the wait for its outcome on
  // the wire. The status line the step left is returned.
  std::string Step(Await await) {
    Modbus::Link link{Access::Exchange(*window), *port,       *window, Modbus::kFullVariant,
                      Access::Params(*window),   clock.Next()};
    Modbus::ExchangeStep(link);
    QApplication::processEvents();
    const std::string status = window->StatusText();
    const Tests::Support::Outcome outcome = Tests::Support::AwaitOutcome(*sim, *port, await);
    EXPECT_EQ(outcome.failure, "");
    heard.push_back(outcome.heard);
    return status;
  }

  // Steps with whole replies until the status line reads `expected`; false
  // after `limit` steps.
  bool StepsUntil(const std::string& expected, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (Step(Await::Reply) == expected) return true;
    }
    return Step(Await::Reply) == expected;
  }

  Tests::Support::TickClock clock;
  Tests::Support::PtyPair pty;
  std::unique_ptr<Tests::Support::SimProcess> sim;
  QTemporaryDir folder;
  Tests::Fakes::ScriptedMessageBoxes boxes;
  std::unique_ptr<Port::SerialPortService> port;
  std::unique_ptr<Gui::frm_main> window;
  std::vector<std::string> heard;  // the frame each step sent, as vtk_sim heard it
};

struct FaultCase {
  const char* name;
  std::vector<std::string> on;  // vtk_sim commands that start the fault
  Await await;                  // what each step waits for during the fault
  std::string shown;            // a status line the fault must show
  bool everyStep;               // shown on every step once the first reply is in
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FaultTable : public FaultsVsSim, public ::testing::WithParamInterface<FaultCase> {};

// For each fault: the status line it shows, the link back within a few steps
// of its end, and the program still running and polling.
TEST_P(FaultTable, ShowsTheFaultAndRecoversWhenItEnds) {
  const FaultCase& c = GetParam();
  ASSERT_TRUE(StepsUntil(kLinkUp, 6)) << "link did not come up before the fault";

  for (const std::string& command : c.on) ASSERT_TRUE(sim->Command(command)) << command;
  std::vector<std::string> seen;
  for (int i = 0; i < 6; ++i) seen.push_back(Step(c.await));
  // The first step may still take in the reply to a request sent before the fault.
  const std::vector<std::string> during(seen.begin() + 2, seen.end());
  if (c.everyStep) {
    for (const std::string& s : during) EXPECT_EQ(s, c.shown) << c.name;
  } else {
    std::string all;
    for (const std::string& s : seen) all += "\n  " + s;
    // Noise: the reply inside it may be found (its address and function start it), or
    // the request goes unanswered, or a frame of no shape fails its checksum, as the
    // noise falls; never another fault.
    if (std::string(c.name).rfind("noise_", 0) == 0) {
      for (const std::string& s : seen)
        EXPECT_TRUE(s == kLinkUp || s == kNoAnswer || s == kCrcMismatch) << c.name << ": shown:" << all;
    } else {
      EXPECT_NE(std::find(seen.begin(), seen.end(), c.shown), seen.end()) << c.name << ": never shown; shown:" << all;
    }
  }

  ASSERT_TRUE(sim->Command("faults off"));
  EXPECT_TRUE(StepsUntil(kLinkUp, 5)) << c.name << ": link not back, status " << window->StatusText();
  EXPECT_TRUE(port->PortOpen());
}

std::string Exception(int code) { return kLinkUp + Modbus::kTextProtocolViolation + std::to_string(code); }

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTable,
    ::testing::Values(FaultCase{"silence", {"silence on"}, Await::Request, kNoAnswer, true},
                      FaultCase{"bad_checksum", {"corrupt 1"}, Await::Reply, kCrcMismatch, true},
                      // Halves and late replies far enough apart that a step falls between.
                      FaultCase{"split_across_steps", {"split 400"}, Await::FirstSend, kCrcMismatch, false},
                      FaultCase{"delayed_past_a_step", {"delay 400"}, Await::Request, kNoAnswer, false},
                      // Noise ahead of the reply: a foreign frame, the request unanswered.
                      FaultCase{"noise_burst_300", {"noise 300"}, Await::FirstSend, kNoAnswer, false},
                      // Noise faster than the tick: 100 kB/s, some 5000 bytes a step.
                      FaultCase{"noise_stream_100kBps", {"stream 100000"}, Await::Reply, kCrcMismatch, false},
                      FaultCase{"exception_1", {"exception 1"}, Await::Reply, Exception(1), true},
                      FaultCase{"exception_2", {"exception 2"}, Await::Reply, Exception(2), true},
                      FaultCase{"exception_3", {"exception 3"}, Await::Reply, Exception(3), true},
                      FaultCase{"exception_4", {"exception 4"}, Await::Reply, Exception(4), true},
                      FaultCase{"exception_255", {"exception 255"}, Await::Reply, Exception(255), true},
                      // Another unit's frame is no reply: the request goes unanswered.
                      FaultCase{"another_slave_address", {"wrong-address on"}, Await::Reply, kNoAnswer, true}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Outputs set while the controller is silent queue behind the repeated head
// request and reach the controller once each, in order, when it answers again.
TEST_F(FaultsVsSim, WritesQueuedWhileTheLinkIsDownArriveOnceEachInOrder) {
  ASSERT_TRUE(StepsUntil(kLinkUp, 6));
  ASSERT_TRUE(sim->Command("silence on"));
  ASSERT_EQ(Step(Await::Request), kLinkUp);  // the reply to the last request before the silence
  ASSERT_EQ(Step(Await::Request), kNoAnswer);

  std::vector<QCheckBox*> outputs(Gui::frm_main::kOutputCount);
  for (QCheckBox* box : window->findChildren<QCheckBox*>(QStringLiteral("chk_out")))
    outputs.at(static_cast<size_t>(box->property("Index").toInt())) = box;
  const std::vector<int> masks = {0x001, 0x003, 0x207};
  std::vector<std::string> expected;
  for (const int mask : masks) {
    for (int i = 0; i < Gui::frm_main::kOutputCount; ++i)
      outputs.at(static_cast<size_t>(i))->setChecked(mask & (1 << i));
    window->cmd_set_Click();
    expected.push_back(Tests::Support::ToHex(Tests::Support::WithCrc(
        {0x01, 0x10, 0x00, 0xCA, 0x00, 0x01, 0x02, static_cast<uint8_t>(mask >> 8), static_cast<uint8_t>(mask)})));
    EXPECT_EQ(Step(Await::Request), kNoAnswer);
  }
  ASSERT_TRUE(sim->Command("silence off"));
  const size_t silenceEnded = heard.size();

  // Once answered, the ring drains: the head, the three writes, then polling.
  for (int i = 0; i < 12 && Modbus::PendingCount(Access::Exchange(*window).txQueue) > 1; ++i) Step(Await::Reply);
  Step(Await::Reply);
  EXPECT_LE(Modbus::PendingCount(Access::Exchange(*window).txQueue), 1);
  EXPECT_EQ(window->StatusText(), kLinkUp);

  // On the wire after the silence ended: each write once, in the order queued.
  std::vector<std::string> writes;
  for (size_t i = silenceEnded; i < heard.size(); ++i)
    if (heard[i].rfind("01 10 00 CA", 0) == 0) writes.push_back(heard[i]);
  EXPECT_EQ(writes, expected);
  // While silent, only the head request went out, again and again.
  for (size_t i = silenceEnded - masks.size(); i < silenceEnded; ++i) EXPECT_EQ(heard[i], heard[silenceEnded - 1]);
}

}  // namespace
