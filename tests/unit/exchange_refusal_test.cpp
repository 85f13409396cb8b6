// A request refused by the full ring is reported in the status line, and the
// report stays while the link only repeats the failure it had.
#include <gtest/gtest.h>

#include <string>

#include "exchange/register_requests.h"
#include "exchange/request_ring.h"
#include "exchange/status_texts.h"
#include "memory/block_passes.h"
#include "tests/fakes/engine_fixture.h"

namespace {

using Tests::Fakes::Engine;

// The ring filled to `pending` requests while the link is down.
void FillRing(Engine& e, int pending = Modbus::kMaxPending) {
  while (Modbus::PendingCount(e.state.txQueue) < pending)
    ASSERT_TRUE(Modbus::PublishReadRegisters(e.state.txQueue, 202, 1));
  e.Step();
  ASSERT_EQ(e.window.status, Modbus::kTextNoAnswer);
}

// A full ring refuses one more request, and the next step reports it.
void RefuseOne(Engine& e) {
  FillRing(e);
  ASSERT_FALSE(Modbus::PublishWriteRegister(e.state.txQueue, 202, 5));
  e.Step();
  ASSERT_EQ(e.window.status, Modbus::kTextQueueFull);
}

TEST(RingRefusal, RefusedRequestShowsUntilADifferentStatusReplacesIt) {
  Engine e;
  RefuseOne(e);
  EXPECT_EQ(e.state.txQueue.refused, 1);
  e.Step();  // still no answer: the same failure does not hide the report
  e.Step();
  EXPECT_EQ(e.window.status, Modbus::kTextQueueFull);
  EXPECT_EQ(e.window.debug, "4") << "failures are still counted";

  e.port.Queue({0x01, 0x03, 0x02});  // a corrupt reply is news
  e.Step();
  EXPECT_EQ(e.window.status, Modbus::kTextCrcMismatch);
  e.Step();
  EXPECT_EQ(e.window.status, Modbus::kTextNoAnswer);
}

// A second batch refused while the link stays down: the report is still the
// newest news, and the failure it stands over is still the one from before.
TEST(RingRefusal, ASecondRefusalWhileTheLinkStaysDownKeepsTheReport) {
  Engine e;
  RefuseOne(e);
  e.Step();
  ASSERT_FALSE(Modbus::PublishWriteRegister(e.state.txQueue, 202, 6));
  e.Step();
  EXPECT_EQ(e.window.status, Modbus::kTextQueueFull);
  e.Step();  // still no answer
  e.Step();
  EXPECT_EQ(e.window.status, Modbus::kTextQueueFull);
  EXPECT_EQ(e.state.txQueue.refused, 2);

  e.port.Queue({0x01, 0x03, 0x02});  // then news, and the plain failure after it
  e.Step();
  EXPECT_EQ(e.window.status, Modbus::kTextCrcMismatch);
  e.Step();
  EXPECT_EQ(e.window.status, Modbus::kTextNoAnswer);
}

TEST(RingRefusal, AGoodReplyReplacesTheReportAndANewRefusalBringsItBack) {
  Engine e;
  RefuseOne(e);

  e.StepWithReply("01 03 02 00 00");
  EXPECT_EQ(e.window.status, Modbus::kTextLinkUp);
  EXPECT_EQ(Modbus::PendingCount(e.state.txQueue), Modbus::kMaxPending - 1);
  e.StepWithReply("01 03 02 00 00");
  EXPECT_EQ(e.window.status, Modbus::kTextLinkUp) << "no refusal since";

  // Two room left, three asked: the last one is refused and reported again.
  EXPECT_TRUE(Modbus::PublishReadRegisters(e.state.txQueue, 202, 1));
  EXPECT_TRUE(Modbus::PublishReadRegisters(e.state.txQueue, 202, 1));
  EXPECT_FALSE(Modbus::PublishReadRegisters(e.state.txQueue, 202, 1));
  e.StepWithReply("01 03 02 00 00");
  EXPECT_EQ(e.window.status, Modbus::kTextQueueFull);
}

TEST(RingRefusal, AWritePassCutShortIsReported) {
  Engine e;
  FillRing(e, Modbus::kMaxPending - 1);  // room for the pass's opening block only
  e.window.params[0].text = "7";
  const Math::TextBox* boxes[] = {&e.window.params[0]};
  EEPROM::WriteAllParams(e.state.txQueue, e.params, boxes);
  EXPECT_EQ(Modbus::PendingCount(e.state.txQueue), Modbus::kMaxPending);
  EXPECT_EQ(e.state.txQueue.refused, 1);
  e.Step();
  EXPECT_EQ(e.window.status, Modbus::kTextQueueFull);
}

TEST(RingRefusal, AStatusSetByTheWindowIsNotHeldBack) {
  Engine e;
  RefuseOne(e);
  e.window.status = "";  // e.g. a configuration read that ended
  e.Step();
  EXPECT_EQ(e.window.status, Modbus::kTextNoAnswer);
}

}  // namespace
