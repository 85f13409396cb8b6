// The exchange step's report to an attached observer, and the monitor's recorder
// built on it: pairing, verdicts, repeats, delays, counters, the bounded journal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/register_requests.h"
#include "exchange/request_ring.h"
#include "exchange/tap_fanout.h"
#include "monitor/traffic_recorder.h"
#include "tests/fakes/engine_fixture.h"

namespace {

using Modbus::Verdict;
using Monitor::RecordKind;
using Tests::Fakes::Hex;
using Tests::Fakes::WithCrc;

const char* Name(Verdict v) {
  switch (v) {
    case Verdict::Good: return "good";
    case Verdict::Exception: return "exception";
    case Verdict::CrcMismatch: return "crc";
    case Verdict::NoAnswer: return "none";
  }
  return "?";
}

// Writes down each call of the tap as one line.
struct ListTap final : Modbus::TrafficTap {
  std::vector<std::string> lines;
  void ReplyJudged(const Modbus::JudgedReply& r) override {
    std::string line =
        std::string("reply ") + Name(r.verdict) + " [" + Tests::Fakes::ToHex({r.bytes.begin(), r.bytes.end()}) + "]";
    if (r.verdict == Verdict::Exception) line += " code " + std::to_string(r.exceptionCode);
    if (r.firstByteUs) line += " at " + std::to_string(*r.firstByteUs);
    lines.push_back(line);
  }
  void RequestSent(const Modbus::SentRequest& q) override {
    lines.push_back(std::string(q.repeated ? "repeat " : "send ") +
                    Tests::Fakes::ToHex({q.frame.begin(), q.frame.end()}) + (q.written ? "" : " (closed)"));
  }
};

std::string Crc(const char* body) { return Tests::Fakes::ToHex(Tests::Fakes::WithCrc(Tests::Fakes::Hex(body))); }

// One script of replies, run the same way with and without a tap.
void RunScript(Tests::Fakes::Engine& e) {
  e.Step();  // nothing yet: the poll goes out
  e.StepWithReply("01 03 10 00 25 00 00 00 00 00 00 00 00 00 00 01 02 03 0C");
  e.port.Queue({0x01, 0x06, 0x00, 0xCB, 0x00, 0x01, 0x00, 0x00});  // checksum wrong
  e.Step();
  e.Step();              // nothing at all
  e.port.Queue({0x01});  // one byte: no answer too
  e.Step();
  e.StepWithReply("01 06 00 CB 00 01");
  e.StepWithReply("01 83 02");  // exception to the poll: retired
}

// Two observers at once (the monitor and the check) each hear every report, in
// order; with the last one detached the exchange has no tap at all.
TEST(TrafficTap, FanOutReportsToEachObserverAndDetachesWhenEmpty) {
  Tests::Fakes::Engine alone;
  ListTap reference;
  Modbus::AttachTap(alone.state, reference);
  RunScript(alone);

  Tests::Fakes::Engine e;
  Modbus::TapFanout fanout;
  ListTap first, second;
  EXPECT_TRUE(fanout.Attach(e.state, &first));
  EXPECT_TRUE(fanout.Attach(e.state, &second));
  EXPECT_TRUE(fanout.Attach(e.state, &second));  // once only
  EXPECT_FALSE(fanout.Attach(e.state, nullptr));
  EXPECT_EQ(fanout.Count(), 2U);
  RunScript(e);
  EXPECT_EQ(first.lines, reference.lines);
  EXPECT_EQ(second.lines, reference.lines);

  fanout.Detach(e.state, &first);
  EXPECT_EQ(e.state.Tap, &fanout);
  e.Step();
  EXPECT_EQ(first.lines.size(), reference.lines.size());
  EXPECT_EQ(second.lines.size(), reference.lines.size() + 2);
  fanout.Detach(e.state, &second);
  EXPECT_EQ(e.state.Tap, nullptr);
  e.port.written.pop_back();  // the step after the script
  EXPECT_EQ(e.port.written, alone.port.written);
}

TEST(TrafficTap, ReportsEveryJudgementAndFrameInStepOrder) {
  Tests::Fakes::Engine e;
  ListTap tap;
  Modbus::AttachTap(e.state, tap);
  e.port.firstByteUs = 777;
  RunScript(e);
  const std::string poll = Crc("01 03 00 C8 00 08");
  const std::string write1 = Crc("01 06 00 CB 00 01");
  EXPECT_EQ(tap.lines,
            (std::vector<std::string>{
                "reply none [] at 777",
                "send " + poll,
                "reply good [" + Crc("01 03 10 00 25 00 00 00 00 00 00 00 00 00 00 01 02 03 0C") + "] at 777",
                "send " + write1,
                "reply crc [01 06 00 CB 00 01 00 00] at 777",
                "repeat " + write1,
                "reply none [] at 777",
                "repeat " + write1,
                "reply none [01] at 777",
                "repeat " + write1,
                "reply good [" + write1 + "] at 777",
                "send " + poll,
                "reply exception [" + Crc("01 83 02") + "] code 2 at 777",
                "send " + Crc("01 06 00 CB 00 02"),
            }));
}

TEST(TrafficTap, AnAttachedTapChangesNothingOnTheWireOrInTheWindow) {
  Tests::Fakes::Engine plain;
  Tests::Fakes::Engine tapped;
  ListTap tap;
  Modbus::AttachTap(tapped.state, tap);
  RunScript(plain);
  RunScript(tapped);
  EXPECT_EQ(tapped.port.written, plain.port.written);
  EXPECT_EQ(tapped.window.status, plain.window.status);
  EXPECT_EQ(tapped.window.debug, plain.window.debug);
  EXPECT_EQ(tapped.window.transaction, plain.window.transaction);
  EXPECT_EQ(tapped.window.inputs, plain.window.inputs);
  EXPECT_EQ(tapped.window.protocolVersion, plain.window.protocolVersion);
  EXPECT_EQ(tapped.state.ExchangeErrors, plain.state.ExchangeErrors);
  EXPECT_EQ(tapped.state.txQueue.readIndex, plain.state.txQueue.readIndex);
}

TEST(TrafficTap, AClosedPortIsReportedAsNothingWritten) {
  Tests::Fakes::Engine e;
  ListTap tap;
  Modbus::AttachTap(e.state, tap);
  e.port.open = false;
  e.Step();
  e.Step();
  ASSERT_EQ(tap.lines.size(), 4u);
  EXPECT_EQ(tap.lines[1], "send " + Crc("01 03 00 C8 00 08") + " (closed)");
  // Never on the line, so its next sending is no repeat.
  EXPECT_EQ(tap.lines[3], "send " + Crc("01 03 00 C8 00 08") + " (closed)");
}

TEST(TrafficTap, AfterTheQueueIsDroppedTheNextFrameIsNoRepeat) {
  Tests::Fakes::Engine e;
  ListTap tap;
  Modbus::AttachTap(e.state, tap);
  e.Step();  // the poll goes out
  e.Step();  // no answer: the poll again
  Modbus::DropPending(e.state);
  e.Step();  // no answer; the ring is empty, so the engine's next own request goes out
  ASSERT_EQ(tap.lines.size(), 6u);
  EXPECT_EQ(tap.lines[3], "repeat " + Crc("01 03 00 C8 00 08"));
  EXPECT_EQ(tap.lines[5], "send " + Crc("01 06 00 CB 00 01"));
}

TEST(TrafficTap, DetachingAnotherTapLeavesTheAttachedOne) {
  Tests::Fakes::Engine e;
  ListTap attached;
  ListTap other;
  Modbus::AttachTap(e.state, attached);
  Modbus::DetachTap(e.state, other);
  e.Step();
  EXPECT_EQ(attached.lines.size(), 2u);
  Modbus::DetachTap(e.state, attached);
  e.Step();
  EXPECT_EQ(attached.lines.size(), 2u);
  EXPECT_TRUE(other.lines.empty());
}

// A clock the test sets.
struct Clock {
  int64_t now = 1'000'000;
};

class RecorderTest : public ::testing::Test {
 protected:
  RecorderTest() { Modbus::AttachTap(e.state, recorder); }

  std::vector<std::string> Rows() const {
    std::vector<std::string> out;
    const auto& j = recorder.Journal();
    for (size_t i = 0; i < j.Size(); ++i) {
      const auto& r = j.At(i);
      const auto bytes = r.Bytes();
      out.push_back(std::to_string(static_cast<int>(r.kind)) + (r.idle ? " idle " : " user ") +
                    std::to_string(r.timeUs) + " " + std::to_string(r.delayUs) + " " +
                    Tests::Fakes::ToHex({bytes.begin(), bytes.end()}) + (r.delayBound ? " bound" : "") +
                    (r.mismatch ? " mismatch" : ""));
    }
    return out;
  }

  Clock clock;
  Monitor::TrafficRecorder recorder{Modbus::kFullVariant, [this] { return clock.now; }, 8};
  Tests::Fakes::Engine e;
};

TEST_F(RecorderTest, PairsRepliesWithRequestsAndTakesTheDelayFromTheFirstByte) {
  e.Step();  // nothing outstanding: not recorded; the poll goes out at 1 000 000
  clock.now = 1'050'000;
  e.port.firstByteUs = 1'012'345;
  e.StepWithReply("01 03 10 00 25 00 00 00 00 00 00 00 00 00 00 01 02 03 0C");
  clock.now = 1'100'000;
  e.port.firstByteUs.reset();  // no stamp: the judgement's time counts, as a bound
  e.port.Queue({0x01, 0x06, 0x00, 0xCB});
  e.Step();
  clock.now = 1'150'000;
  e.port.firstByteUs = 1'000'000;                         // older than the request: not this reply's
  Modbus::PublishReadRegisters(e.state.txQueue, 202, 1);  // the user's "Прочитать"
  e.StepWithReply("01 06 00 CB 00 01");

  const std::string poll = Crc("01 03 00 C8 00 08");
  const std::string write1 = Crc("01 06 00 CB 00 01");
  EXPECT_EQ(Rows(), (std::vector<std::string>{
                        "0 idle 1000000 -1 " + poll,
                        "2 idle 1012345 12345 " + Crc("01 03 10 00 25 00 00 00 00 00 00 00 00 00 00 01 02 03 0C"),
                        "0 idle 1050000 -1 " + write1,
                        "4 idle 1100000 50000 01 06 00 CB bound",
                        "1 idle 1100000 -1 " + write1,
                        "2 idle 1150000 50000 " + write1 + " bound",
                        "0 user 1150000 -1 " + Crc("01 03 00 CA 00 01"),
                    }));
  const auto& c = recorder.Counters();
  EXPECT_EQ(c.requests, 4);
  EXPECT_EQ(c.repeated, 1);
  EXPECT_EQ(c.good, 2);
  EXPECT_EQ(c.crcErrors, 1);
  EXPECT_EQ(c.noAnswer, 0);
  // A delay without a stamp may hold the event loop's lateness: no maximum of it.
  EXPECT_EQ(c.delay.Count(), 1);
  EXPECT_EQ(c.delay.MinUs(), 12345);
  EXPECT_EQ(c.delay.MaxUs(), 12345);
}

// Frames that are no reply of the request on the line come as rows of their own,
// counted apart and never as good, never among the errors of the exchange: a
// foreign frame (another unit's), a late reply with its delay and the timeout it
// missed, and bytes after a judged reply. The request's own reply is still taken.
TEST_F(RecorderTest, StrayFramesAreRowsOfTheirOwnCountedApart) {
  e.Step();  // the poll goes out
  e.state.Pace.replyTimeoutUs = 100'000;
  const std::string pollReply = "01 03 10 00 25 00 00 00 00 00 00 00 00 00 00 01 02 03 0C";
  e.port.Queue(WithCrc(Hex("02 03 02 00 01")));  // another unit
  e.link.nowUs += 5'000;
  Modbus::ExchangeStep(e.link);
  e.StepWithReply(pollReply);
  const std::vector<uint8_t> late = WithCrc(Hex("01 06 00 CB 00 01"));
  recorder.StrayReceived({Modbus::StrayKind::Late, late, true, clock.now, 116'000, 100'000, 3});
  const std::vector<uint8_t> stuck{0x00};
  recorder.StrayReceived({Modbus::StrayKind::Trailing, stuck, false, clock.now, std::nullopt, 0, 3});

  std::vector<RecordKind> kinds;
  for (size_t i = 0; i < recorder.Journal().Size(); ++i) kinds.push_back(recorder.Journal().At(i).kind);
  EXPECT_EQ(kinds, (std::vector<RecordKind>{RecordKind::Request, RecordKind::ForeignFrame, RecordKind::Reply,
                                            RecordKind::Request, RecordKind::LateReply, RecordKind::TrailingBytes}));
  const auto& lateRow = recorder.Journal().At(4);
  EXPECT_EQ(lateRow.delayUs, 116'000);
  EXPECT_EQ(lateRow.timeoutMs, 100);
  const auto& c = recorder.Counters();
  EXPECT_EQ(c.good, 1);
  EXPECT_EQ(c.foreign, 1);
  EXPECT_EQ(c.lateReplies, 1);
  EXPECT_EQ(c.trailing, 1);
  EXPECT_EQ(c.crcErrors + c.noAnswer + c.mismatched, 0);
}

// A memory write's reply from another address is taken (the write may have changed
// the controller's own address); the recorder marks it as not its request's.
TEST_F(RecorderTest, AMemoryWriteAnsweredFromAnotherAddressIsTakenAndMarked) {
  e.Ask("65 00 0A 01 07");
  e.StepWithReply("07 65 00 0A 01 07");
  ASSERT_GE(recorder.Journal().Size(), 2u);
  EXPECT_EQ(recorder.Journal().At(1).kind, RecordKind::Reply);
  EXPECT_TRUE(recorder.Journal().At(1).mismatch);
  EXPECT_EQ(recorder.Counters().mismatched, 1);
}

// Opened between a request and its reply: the reply has no request in the
// journal; it counts as the engine's own, so the filter hides it with the rest.
TEST_F(RecorderTest, AReplyWhoseRequestCameBeforeTheRecordingIsIdle) {
  Modbus::DetachTap(e.state, recorder);
  e.Step();  // the poll goes out unseen
  Modbus::AttachTap(e.state, recorder);
  e.StepWithReply("01 03 10 00 25 00 00 00 00 00 00 00 00 00 00 01 02 03 0C");
  ASSERT_EQ(recorder.Journal().Size(), 2u);
  EXPECT_EQ(recorder.Journal().At(0).kind, RecordKind::Reply);
  EXPECT_TRUE(recorder.Journal().At(0).idle);
  EXPECT_FALSE(recorder.Journal().At(0).mismatch);
  EXPECT_EQ(recorder.Journal().At(0).delayUs, -1);
}

TEST_F(RecorderTest, CountsNoAnswersAndExceptionsByCodeAndKeepsOnlyTheLastFrames) {
  e.Step();
  e.Step();  // no answer to the poll
  e.StepWithReply("01 83 02");
  e.StepWithReply("01 86 06");
  e.StepWithReply("01 83 02");
  e.Step();
  const auto& c = recorder.Counters();
  EXPECT_EQ(c.noAnswer, 2);
  EXPECT_EQ(c.exceptions, (std::map<uint8_t, int64_t>{{2, 2}, {6, 1}}));
  EXPECT_EQ(c.requests, 6);
  // 11 frames went by; the journal keeps its 8 newest.
  const auto& j = recorder.Journal();
  EXPECT_EQ(j.Size(), 8u);
  EXPECT_EQ(j.NextSeq(), 11u);
  EXPECT_EQ(j.FirstSeq(), 3u);
  EXPECT_EQ(j.At(0).kind, RecordKind::Exception);
  EXPECT_EQ(j.At(6).kind, RecordKind::NoAnswer);
  EXPECT_EQ(j.At(7).kind, RecordKind::RepeatedRequest);
}

TEST_F(RecorderTest, PauseRecordsNothingAndResetAndClearStartAfresh) {
  e.Step();
  recorder.SetPaused(true);
  e.StepWithReply("01 03 10 00 25 00 00 00 00 00 00 00 00 00 00 01 02 03 0C");
  EXPECT_EQ(recorder.Journal().Size(), 1u);
  recorder.SetPaused(false);
  e.StepWithReply("01 06 00 CB 00 01");  // still paired with its request, sent while paused
  ASSERT_EQ(recorder.Journal().Size(), 3u);
  EXPECT_EQ(recorder.Journal().At(1).kind, RecordKind::Reply);
  EXPECT_TRUE(recorder.Journal().At(1).idle);
  EXPECT_EQ(recorder.Counters().requests, 2);

  recorder.ResetCounters();
  EXPECT_EQ(recorder.Counters().requests, 0);
  EXPECT_FALSE(recorder.Counters().delay.MedianUs().has_value());
  EXPECT_EQ(recorder.Journal().Size(), 3u);
  recorder.ClearJournal();
  EXPECT_EQ(recorder.Journal().Size(), 0u);
  e.Step();
  EXPECT_EQ(recorder.Journal().Size(), 2u);
  EXPECT_EQ(recorder.Counters().noAnswer, 1);
}

// The timeline behind the plot: per second of the clock, the replies judged, the
// errors among them (an exception is one), and the delays of the replies that came.
TEST_F(RecorderTest, TheTimelineCountsEachSecondsRepliesErrorsAndDelays) {
  e.Step();  // the poll goes out at 1 000 000
  clock.now = 1'050'000;
  e.port.firstByteUs = 1'020'000;
  e.StepWithReply("01 03 10 00 25 00 00 00 00 00 00 00 00 00 00 01 02 03 0C");  // good, 20 ms
  clock.now = 1'100'000;
  e.port.firstByteUs = 1'080'000;
  e.StepWithReply("01 86 06");  // an exception to the transaction write, 30 ms
  clock.now = 2'000'000;
  e.port.firstByteUs.reset();
  e.Step();  // no answer to the poll
  clock.now = 2'050'000;
  e.port.Queue({0x01, 0x03, 0x02});  // checksum wrong: an error with no delay of a reply
  e.Step();

  const auto& t = recorder.Timeline();
  const auto one = t.At(1);
  EXPECT_EQ(one.second, 1);
  EXPECT_EQ(one.judged, 2);
  EXPECT_EQ(one.errors, 1) << "the exception is an error";
  EXPECT_EQ(one.delayCount, 2);
  EXPECT_EQ(one.delaySumUs, 50'000);
  EXPECT_EQ(one.delayMaxUs, 30'000);
  const auto two = t.At(2);
  EXPECT_EQ(two.judged, 2);
  EXPECT_EQ(two.errors, 2);
  EXPECT_EQ(two.delayCount, 0);
  EXPECT_EQ(t.At(3).second, -1) << "nothing judged yet";
  EXPECT_EQ(t.At(1 + Monitor::TrafficTimeline::kSeconds).second, -1) << "the same bin, another second";

  recorder.ResetCounters();
  EXPECT_EQ(recorder.Timeline().At(1).second, -1);
}

TEST(TrafficJournal, LongFramesKeepEveryByte) {
  Monitor::TrafficJournal j(2);
  std::vector<uint8_t> longFrame(260);
  for (size_t i = 0; i < longFrame.size(); ++i) longFrame[i] = static_cast<uint8_t>(i);
  j.Append(Monitor::TrafficRecord(RecordKind::Reply, 1, longFrame));
  j.Append(Monitor::TrafficRecord(RecordKind::Reply, 2, std::vector<uint8_t>{1, 2, 3}));
  j.Append(Monitor::TrafficRecord(RecordKind::Reply, 3, longFrame));
  ASSERT_EQ(j.Size(), 2u);
  EXPECT_EQ(std::vector<uint8_t>(j.At(1).Bytes().begin(), j.At(1).Bytes().end()), longFrame);
  EXPECT_EQ(j.At(0).Bytes().size(), 3u);
}

struct MedianCase {
  std::vector<int32_t> delaysUs;
  int32_t min, median, max;
};

TEST(DelayStats, MinimumMedianAndMaximum) {
  const std::vector<MedianCase> cases{
      {{12'000}, 12'000, 12'000, 12'000},
      {{10'000, 30'000, 20'000}, 10'000, 20'050, 30'000},
      {{5'000, 5'000, 5'000, 48'000}, 5'000, 5'050, 48'000},
      {{-5, 3'000'000}, 0, 50, 3'000'000},  // negative clamped; beyond 2 s in the last bin
  };
  for (const auto& c : cases) {
    Monitor::DelayStats s;
    for (int32_t d : c.delaysUs) s.Add(d);
    EXPECT_EQ(s.MinUs(), c.min);
    EXPECT_EQ(s.MedianUs(), c.median);
    EXPECT_EQ(s.MaxUs(), c.max);
  }
}

}  // namespace
