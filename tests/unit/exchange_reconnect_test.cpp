// A port whose device vanished is opened again about once a second with the
// configured values; a port closed on purpose or refused for its settings is not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/reconnect.h"
#include "exchange/register_requests.h"
#include "exchange/request_ring.h"
#include "tests/fakes/engine_fixture.h"

namespace {

using Modbus::PortResult;
using Strings = std::vector<std::string>;

// Ticks until the policy acts on the port (a call on it), at most `limit`.
int TicksUntilAttempt(Modbus::ReconnectState& state, Tests::Fakes::FakeSerialPort& port, int limit = 1000) {
  const size_t before = port.calls.size();
  for (int t = 1; t <= limit; ++t) {
    Modbus::ReconnectTick(state, port, std::string("9600,n,8,2"), 20);
    if (port.calls.size() != before) return t;
  }
  return -1;
}

TEST(Reconnect, VanishedPortIsReopenedEveryTwentiethTickWithTheConfiguredValues) {
  Tests::Fakes::FakeSerialPort port;
  Modbus::ReconnectState state;
  port.Vanish();
  port.failOpen = PortResult::NotAvailable;  // still unplugged

  EXPECT_EQ(TicksUntilAttempt(state, port), Modbus::kReconnectTicks);
  EXPECT_EQ(port.calls, (Strings{"Settings=9600,n,8,2", "CommPort=20", "Open"}));
  EXPECT_TRUE(port.Vanished()) << "a missing device keeps it vanished";
  EXPECT_EQ(TicksUntilAttempt(state, port), Modbus::kReconnectTicks);

  port.failOpen = PortResult::Ok;  // plugged in again
  EXPECT_EQ(TicksUntilAttempt(state, port), Modbus::kReconnectTicks);
  EXPECT_TRUE(port.PortOpen());
  EXPECT_FALSE(port.Vanished());
  EXPECT_EQ(TicksUntilAttempt(state, port, 200), -1) << "an open port is left alone";
}

TEST(Reconnect, PortsClosedOnPurposeOrRefusedForTheirSettingsAreNotRetried) {
  struct Case {
    const char* name;
    void (*close)(Tests::Fakes::FakeSerialPort&);
  };
  const Case cases[] = {
      {"closed by the user", [](Tests::Fakes::FakeSerialPort& p) { p.SetPortOpen(false); }},
      {"vanished, then closed by the user",
       [](Tests::Fakes::FakeSerialPort& p) {
         p.Vanish();
         p.SetPortOpen(false);
       }},
      {"vanished, then refused for its settings",
       [](Tests::Fakes::FakeSerialPort& p) {
         p.Vanish();
         p.failOpen = PortResult::SettingsRejected;
         p.SetPortOpen(true);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tests::Fakes::FakeSerialPort port;
    Modbus::ReconnectState state;
    c.close(port);
    EXPECT_EQ(TicksUntilAttempt(state, port, 200), -1);
  }
}

TEST(Reconnect, QueuedRequestsGoOutInOrderOnceThePortIsBack) {
  Tests::Fakes::Engine e;
  Modbus::ReconnectState state;
  const auto tick = [&] {
    Modbus::ReconnectTick(state, e.port, std::string("9600,n,8,2"), 1);
    e.Step();
  };
  tick();
  e.StepWithReply("01 03 10 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00");  // the poll answered
  const size_t before = e.port.written.size();
  e.port.Vanish();
  Modbus::PublishWriteRegister(e.state.txQueue, 202, 1);
  Modbus::PublishWriteRegister(e.state.txQueue, 202, 2);
  for (int i = 0; i < 3 * Modbus::kReconnectTicks && !e.port.PortOpen(); ++i) tick();
  ASSERT_TRUE(e.port.PortOpen());

  // The head request (the write that was due) goes out at the tick of the
  // reopening, then each queued request once its reply arrives.
  const std::string write1 =
      Tests::Fakes::ToHex(Tests::Fakes::WithCrc(Tests::Fakes::Hex("01 10 00 CA 00 01 02 00 01")));
  const std::string write2 =
      Tests::Fakes::ToHex(Tests::Fakes::WithCrc(Tests::Fakes::Hex("01 10 00 CA 00 01 02 00 02")));
  ASSERT_GT(e.port.written.size(), before);
  std::vector<std::string> sent;
  for (size_t i = before; i < e.port.written.size(); ++i) sent.push_back(Tests::Fakes::ToHex(e.port.written[i]));
  EXPECT_EQ(sent, Strings{Tests::Fakes::ToHex(Tests::Fakes::WithCrc(Tests::Fakes::Hex("01 06 00 CB 00 01")))});
  e.StepWithReply("01 06 00 CB 00 01");
  EXPECT_EQ(e.LastSent(), write1);
  e.StepWithReply("01 10 00 CA 00 01");
  EXPECT_EQ(e.LastSent(), write2);
  e.StepWithReply("01 10 00 CA 00 01");
  EXPECT_EQ(e.LastSent(), "01 03 00 C8 00 08 C5 F2") << "then the idle poll again";
}

}  // namespace
