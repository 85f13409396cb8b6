// The exchange engine against an independent Modbus slave: frames and checksums
// are checked by libmodbus, not by our own code.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "exchange/request_ring.h"
#include "exchange/status_texts.h"
#include "memory/block_passes.h"
#include "memory/memory_requests.h"
#include "port/serial_port_service.h"
#include "tests/fakes/engine_fixture.h"
#include "tests/support/await_outcome.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sim_harness.h"
#include "tests/support/tick_clock.h"

namespace {

using namespace std::chrono_literals;

class EngineVsSim : public ::testing::Test {
 protected:
  void Start(std::vector<std::string> simArgs) {
    state.Pace.lateGuard = false;  // as the window runs it: a request every tick
    ASSERT_TRUE(pty.Ok());
    simArgs.push_back(pty.Sim());
    sim = std::make_unique<Tests::Support::SimProcess>(simArgs);
    ASSERT_TRUE(sim->Next("INFO", 3000ms).has_value());
    const std::string master = pty.Master();
    port = std::make_unique<Port::SerialPortService>([master](int32_t n) -> std::optional<std::string> {
      if (n == 1) return master;
      return std::nullopt;
    });
    ASSERT_EQ(port->SetSettings("9600,n,8,2"), Modbus::PortResult::Ok);
    ASSERT_EQ(port->SetCommPort(1), Modbus::PortResult::Ok);
    ASSERT_EQ(port->SetPortOpen(true), Modbus::PortResult::Ok);
    link = std::make_unique<Modbus::Link>(Modbus::Link{state, *port, window, variant, params});
  }

  // Steps as a timer would drive them, but paced by the simulator's events.
  void Steps(int n, Tests::Support::Await await = Tests::Support::Await::Reply) {
    for (int i = 0; i < n; ++i) {
      link->nowUs = clock.Next();
      Modbus::ExchangeStep(*link);
      statuses.push_back(window.status);
      const Tests::Support::Outcome outcome = Tests::Support::AwaitOutcome(*sim, *port, await);
      ASSERT_EQ(outcome.failure, "");
      received.push_back(outcome.heard);
    }
  }

  // Runs steps until the link is up and the ring holds only the head request.
  void Settle() {
    for (int i = 0; i < 20; ++i) {
      Steps(1);
      if (window.status == Modbus::kTextLinkUp && Modbus::PendingCount(state.txQueue) <= 1) return;
    }
    FAIL() << "link did not come up: " << window.status;
  }

  // The request frames vtk_sim received, in order, as hex.
  std::vector<std::string> Received() const { return received; }

  Tests::Support::TickClock clock;
  Tests::Support::PtyPair pty;
  std::unique_ptr<Tests::Support::SimProcess> sim;
  std::unique_ptr<Port::SerialPortService> port;
  Modbus::ExchangeState state;
  Tests::Fakes::FakeMainWindow window;
  Modbus::Variant variant = Modbus::kFullVariant;
  EEPROM::ParamTable params{{1, 1, 10}};
  std::unique_ptr<Modbus::Link> link;
  std::vector<std::string> statuses;
  std::vector<std::string> received;
};

TEST_F(EngineVsSim, IdleLinkPollsAndShowsInputsAndVersions) {
  Start({"--inputs", "0x21", "--version-protocol", "2.5", "--version-software", "1.10"});
  Steps(7);
  EXPECT_EQ(window.status, Modbus::kTextLinkUp);
  EXPECT_EQ(window.debug, "1");  // only the first step, before anything was sent
  EXPECT_EQ(window.protocolVersion, "2 .05 ");
  EXPECT_EQ(window.softwareVersion, "1 .10 ");
  EXPECT_EQ(window.inputs, (std::array<bool, 6>{true, false, false, false, false, true}));
  const auto frames = Received();
  ASSERT_GE(frames.size(), 6U);
  EXPECT_EQ(frames[0], "01 03 00 C8 00 08 C5 F2");
  EXPECT_EQ(frames[1], "01 06 00 CB 00 01 39 F4");
  EXPECT_EQ(frames[2], "01 03 00 C8 00 08 C5 F2");
  EXPECT_EQ(frames[3].substr(0, 17), "01 06 00 CB 00 02");
}

TEST_F(EngineVsSim, ReducedControllerIsPolledForSixRegisters) {
  variant = Modbus::kIoVariant;
  Start({"--io", "--version-protocol", "2.5", "--version-software", "1.10"});
  Steps(4);
  EXPECT_EQ(window.status, Modbus::kTextLinkUp);
  EXPECT_EQ(window.protocolVersion, "2 .05 ");
  EXPECT_EQ(window.softwareVersion, "1 .10 ");
  EXPECT_EQ(Received().at(0).substr(0, 17), "01 03 00 C8 00 06");
}

TEST_F(EngineVsSim, MemoryIsReadAndWrittenThroughFunctions100And101) {
  Start({});
  EEPROM::ReadAllParams(state.txQueue, params);
  Steps(2);
  EXPECT_EQ(window.params[0].text, "1 ");
  EXPECT_EQ(window.params[0].color, Math::kColorGreen);

  window.params[0].text = "7";
  window.params[0].color = Math::kColorWhite;
  const Math::TextBox* boxes[] = {&window.params[0]};
  EEPROM::WriteAllParams(state.txQueue, params, boxes);
  Steps(3);
  EXPECT_EQ(window.params[0].text, "7 ");
  EXPECT_EQ(window.params[0].color, Math::kColorGreen);

  window.params[0].text = "-";
  EEPROM::ReadAllParams(state.txQueue, params);
  Steps(3);
  EXPECT_EQ(window.params[0].text, "7 ");
  const auto frames = Received();
  EXPECT_NE(std::find(frames.begin(), frames.end(), "01 64 00 0A 01 C1 90"), frames.end());
  EXPECT_NE(std::find(frames.begin(), frames.end(), "01 65 00 0A 01 07 2D 92"), frames.end());
}

TEST_F(EngineVsSim, OutputsAreWrittenAndReadBack) {
  Start({});
  Settle();
  Modbus::PublishRequest(state.txQueue, {0, 16, 0x00, 0xCA, 0x00, 0x01, 0x02, 0x02, 0x01});
  Modbus::PublishRequest(state.txQueue, {0, 3, 0x00, 0xCA, 0x00, 0x01});
  Steps(3);
  EXPECT_EQ(window.outputs, (std::array<bool, 10>{true, false, false, false, false, false, false, false, false, true}));
  ASSERT_TRUE(sim->Command("outputs 0x0005"));
  Modbus::PublishRequest(state.txQueue, {0, 3, 0x00, 0xCA, 0x00, 0x01});
  Steps(2);
  EXPECT_EQ(window.outputs, (std::array<bool, 10>{true, false, true, false, false, false, false, false, false, false}));
}

TEST_F(EngineVsSim, ExceptionReplyIsRetiredAndReported) {
  Start({});
  Settle();
  Modbus::PublishRequest(state.txQueue, {0, 3, 0x01, 0x2C, 0x00, 0x01});  // register 300: not there
  Steps(2);
  EXPECT_EQ(window.status, std::string(Modbus::kTextLinkUp) + " Нарушение протокола, код: 2");
  Steps(1);
  EXPECT_EQ(window.status, Modbus::kTextLinkUp);
}

struct FaultCase {
  const char* name;
  const char* command;
  Tests::Support::Await await;
  const char* expected;  // status text the engine owes this fault
  bool linkMayComeUp;    // the slave serves one request at a time, so a late reply can
                         // still land whole in a later step
  int minErrors;         // failed steps at least, out of 8
};

class EngineFaults : public EngineVsSim, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(EngineFaults, EachFaultShowsItsStatusAndTheLinkRecovers) {
  Start({});
  Settle();
  const auto errorsBefore = state.ExchangeErrors.value_or(0);
  ASSERT_TRUE(sim->Command(GetParam().command));
  statuses.clear();
  Steps(8, GetParam().await);
  const std::set<std::string> seen(statuses.begin() + 1, statuses.end());
  EXPECT_TRUE(seen.count(GetParam().expected)) << "statuses seen: " << ::testing::PrintToString(seen);
  if (!GetParam().linkMayComeUp) {
    EXPECT_FALSE(seen.count(Modbus::kTextLinkUp));
  }
  EXPECT_GE(state.ExchangeErrors.value_or(0) - errorsBefore, GetParam().minErrors);

  ASSERT_TRUE(sim->Command("faults off"));
  Settle();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, EngineFaults,
    ::testing::Values(
        FaultCase{"Silence", "silence on", Tests::Support::Await::Request, Modbus::kTextNoAnswer, false, 7},
        FaultCase{"DropEveryReply", "drop 1", Tests::Support::Await::Reply, Modbus::kTextNoAnswer, false, 7},
        FaultCase{"CorruptEveryChecksum", "corrupt 1", Tests::Support::Await::Reply, Modbus::kTextCrcMismatch, false,
                  7},
        // The step after the request sees the first half only.
        FaultCase{"SplitAcrossSteps", "split 80", Tests::Support::Await::Reply, Modbus::kTextCrcMismatch, true, 3},
        FaultCase{"DelayBeyondTwoSteps", "delay 120", Tests::Support::Await::Request, Modbus::kTextNoAnswer, true, 2},
        // Noise ahead of the reply: a foreign frame, counted; the reply that follows
        // it (its address and function) is still taken.
        FaultCase{"NoiseBurstOnce", "noise 5", Tests::Support::Await::Reply, Modbus::kTextLinkUp, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Replies with a valid checksum but another address or function are never taken:
// each is counted as a foreign frame and its request goes unanswered.
TEST_F(EngineVsSim, WrongAddressOrFunctionIsNeverTakenAsTheReply) {
  Start({});
  Settle();
  for (const char* command : {"wrong-address on", "wrong-function on"}) {
    ASSERT_TRUE(sim->Command(command));
    const auto errorsBefore = state.ExchangeErrors.value_or(0);
    const auto foreignBefore = state.Strays.foreign;
    Steps(4);
    EXPECT_EQ(window.status, Modbus::kTextNoAnswer) << command;
    EXPECT_GE(state.ExchangeErrors.value_or(0) - errorsBefore, 3) << command;
    EXPECT_GE(state.Strays.foreign - foreignBefore, 3) << command;
    ASSERT_TRUE(sim->Command("faults off"));
    Settle();
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
