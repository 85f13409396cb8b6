// The recorder against the line's own timing, driven as the exchange step drives
// it but with frames and stamps by hand: replies sooner than their request's line
// time, late replies that land in a repeat, and an adapter that echoes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "monitor/traffic_recorder.h"
#include "tests/support/frame_crc.h"
#include "tests/support/hex.h"

namespace {

using Modbus::Verdict;
using Monitor::RecordKind;
using Tests::Support::Hex;
using Tests::Support::ToHex;
using Tests::Support::WithCrc;

const char* kPoll = "01 03 00 C8 00 08";  // 8 bytes with its checksum: 8 ms on this line
const char* kPollReply = "01 03 10 00 25 00 00 00 00 00 00 00 00 00 00 01 02 03 0C";

// A recorder on a line of 1 ms a character; the clock and the stamps are the test's.
struct Line {
  Line() {
    recorder.SetCharacterTime([this] { return characterUs; });
  }
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  void Send(const char* body, bool repeated, int64_t atUs) {
    clock = atUs;
    const std::vector<uint8_t> frame = WithCrc(Hex(body));
    recorder.RequestSent({frame, repeated, true, 0});
  }
  void Judge(const std::vector<uint8_t>& bytes, Verdict verdict, std::optional<int64_t> firstByteUs, int64_t atUs,
             int32_t echoDropped = 0, std::optional<int64_t> requestEndUs = std::nullopt) {
    clock = atUs;
    Modbus::JudgedReply reply;
    reply.bytes = bytes;
    reply.verdict = verdict;
    if (verdict == Verdict::Exception) reply.exceptionCode = bytes[2];
    reply.firstByteUs = firstByteUs;
    reply.echoDropped = echoDropped;
    reply.requestEndUs = requestEndUs;
    recorder.ReplyJudged(reply);
  }
  void Reply(const char* body, std::optional<int64_t> firstByteUs, int64_t atUs, int32_t echoDropped = 0,
             std::optional<int64_t> requestEndUs = std::nullopt) {
    const std::vector<uint8_t> bytes = WithCrc(Hex(body));
    Judge(bytes, (bytes[1] & 0x80) != 0 ? Verdict::Exception : Verdict::Good, firstByteUs, atUs, echoDropped,
          requestEndUs);
  }

  // The newest record as "kind at time, delay [flags]".
  std::string Last() const { return Describe(recorder.Journal().At(recorder.Journal().Size() - 1)); }
  std::string Describe(size_t index) const { return Describe(recorder.Journal().At(index)); }
  static std::string Describe(const Monitor::TrafficRecord& r) {
    static const char* const kinds[] = {"request", "repeat", "reply", "exception", "crc", "none", "note"};
    return std::string(kinds[static_cast<int>(r.kind)]) + " at " + std::to_string(r.timeUs) + ", " +
           (r.delayBound ? "≤" : "") + std::to_string(r.delayUs) + (r.late ? " late" : "") +
           (r.mismatch ? " mismatch" : "") + (r.fromEcho ? " from the echo" : "");
  }
  // The counters of the replies and the delays admitted to the statistics.
  std::string Counted() const {
    const Monitor::TrafficCounters& c = recorder.Counters();
    std::string text = "good " + std::to_string(c.good) + " late " + std::to_string(c.late) + " mismatched " +
                       std::to_string(c.mismatched) + " crc " + std::to_string(c.crcErrors) + "; delays";
    if (c.delay.Count() > 0) text += " " + std::to_string(*c.delay.MinUs()) + ".." + std::to_string(*c.delay.MaxUs());
    return text;
  }

  int64_t clock = 0;
  int64_t characterUs = 1000;
  Monitor::TrafficRecorder recorder{Modbus::kFullVariant, [this] { return clock; }};
};

struct SoonCase {
  const char* name;
  bool repeat;         // the poll went out at 0, found no answer, and went out again at 40 ms
  int64_t stampUs;     // the reply's first byte
  const char* reply;   // hex before the checksum; empty: 01 03 with a wrong checksum
  int64_t charUs;      // the line's character time
  bool closedBetween;  // the port was closed between the send and its repeat
  const char* row;     // the reply's record
  const char* counted;
};

// A controller cannot begin a reply before it has the whole request, so a first
// byte within the request's own line time answers the send before a repeat, or is
// no measurement at all; either way it never makes the shortest delay.
TEST(RecorderLineTime, AReplySoonerThanItsRequestsLineTimeIsLateOrUnmeasured) {
  const std::vector<SoonCase> cases{
      {"in time after a send", false, 20'000, kPollReply, 1000, false, "reply at 20000, 20000",
       "good 1 late 0 mismatched 0 crc 0; delays 20000..20000"},
      {"at the end of the request's line time", false, 8'000, kPollReply, 1000, false, "reply at 8000, 8000",
       "good 1 late 0 mismatched 0 crc 0; delays 8000..8000"},
      {"too soon after a first send", false, 7'999, kPollReply, 1000, false, "reply at 90000, ≤90000",
       "good 1 late 0 mismatched 0 crc 0; delays"},
      {"in time after a repeat", true, 48'000, kPollReply, 1000, false, "reply at 48000, 8000",
       "good 1 late 0 mismatched 0 crc 0; delays 8000..8000"},
      {"within the repeat's line time", true, 43'000, kPollReply, 1000, false, "reply at 43000, 43000 late",
       "good 0 late 1 mismatched 0 crc 0; delays 43000..43000"},
      {"an exception within the repeat", true, 41'000, "01 83 02", 1000, false, "exception at 41000, 41000 late",
       "good 0 late 1 mismatched 0 crc 0; delays 41000..41000"},
      {"another function within the repeat", true, 43'000, "01 06 00 CB 00 01", 1000, false,
       "reply at 90000, ≤50000 mismatch", "good 0 late 0 mismatched 1 crc 0; delays"},
      {"a wrong checksum within the repeat", true, 43'000, "", 1000, false, "crc at 90000, ≤50000",
       "good 0 late 0 mismatched 0 crc 1; delays"},
      {"too soon even for the send before", true, 5'000, kPollReply, 1000, false, "reply at 90000, ≤50000",
       "good 1 late 0 mismatched 0 crc 0; delays"},
      {"a line of unknown speed", true, 41'000, kPollReply, 0, false, "reply at 41000, 1000",
       "good 1 late 0 mismatched 0 crc 0; delays 1000..1000"},
      {"within a repeat after the port was closed", true, 43'000, kPollReply, 1000, true, "reply at 90000, ≤50000",
       "good 1 late 0 mismatched 0 crc 0; delays"},
  };
  for (const SoonCase& c : cases) {
    SCOPED_TRACE(c.name);
    Line line;
    line.characterUs = c.charUs;
    line.Send(kPoll, false, 0);
    if (c.repeat) {
      line.Judge({}, Verdict::NoAnswer, std::nullopt, 30'000);
      if (c.closedBetween) line.recorder.RequestSent({{}, true, false, 0});
      line.Send(kPoll, true, 40'000);
    }
    if (*c.reply != '\0')
      line.Reply(c.reply, c.stampUs, 90'000);
    else
      line.Judge({0x01, 0x03, 0x00}, Verdict::CrcMismatch, c.stampUs, 90'000);
    EXPECT_EQ(line.Last(), c.row);
    EXPECT_EQ(line.Counted(), c.counted);
  }
}

// Over a run, the shortest and the middle delay are ones the line allows: replies
// too soon for their request and replies behind an echo (whose stamp was the
// echo's) stay out; a late reply's true delay counts, and the plot shows it as a fault.
TEST(RecorderLineTime, TheStatisticsShowNoDelayShorterThanTheLineAllows) {
  Line line;
  line.Send(kPoll, false, 0);
  line.Reply(kPollReply, 20'000, 45'000);
  line.Send(kPoll, false, 50'000);
  line.Reply(kPollReply, 52'000, 95'000);  // 2 ms: within the request's own 8 ms
  line.Send(kPoll, false, 100'000);
  line.Reply(kPollReply, 112'000, 145'000, 8);  // the echo's first byte, late from a USB adapter
  line.Send(kPoll, false, 150'000);
  line.Judge({}, Verdict::NoAnswer, std::nullopt, 180'000);
  line.Send(kPoll, true, 190'000);
  line.Reply(kPollReply, 195'000, 240'000);  // the late answer to the send at 150 ms
  line.Send(kPoll, false, 250'000);
  line.Reply(kPollReply, 280'000, 300'000);

  const Monitor::DelayStats& d = line.recorder.Counters().delay;
  EXPECT_EQ(d.Count(), 3);
  EXPECT_EQ(d.MinUs(), 20'000);
  EXPECT_EQ(d.MedianUs(), 30'050);
  EXPECT_EQ(d.MaxUs(), 45'000);
  const Monitor::TrafficTimeline::Second second = line.recorder.Timeline().At(0);
  EXPECT_EQ(second.judged, 6);
  EXPECT_EQ(second.errors, 2) << "the missing answer and the late one";
  EXPECT_EQ(second.delayCount, 3);
  EXPECT_EQ(second.delayMaxUs, 45'000);
}

// The first echo the step drops gets one note in the journal, ahead of the reply it
// came with, and never another in the session: not after "Сбросить" or "Очистить",
// nor for an echo with no reply behind it. An echo while paused is not said until
// one comes with the recording on.
TEST(RecorderLineTime, AnEchoingAdapterIsNotedOnceASession) {
  Line line;
  const auto rows = [&line] {
    std::vector<std::string> out;
    for (size_t i = 0; i < line.recorder.Journal().Size(); ++i) out.push_back(line.Describe(i));
    return out;
  };
  line.Send(kPoll, false, 0);
  line.recorder.SetPaused(true);
  line.Reply(kPollReply, 1'000, 40'000, 8);
  line.recorder.SetPaused(false);
  line.Send(kPoll, false, 50'000);
  line.Reply(kPollReply, 60'000, 90'000);  // no echo this time
  line.Send(kPoll, false, 100'000);
  line.Reply(kPollReply, 112'000, 140'000, 8);
  line.Send(kPoll, false, 150'000);
  line.Judge({}, Verdict::NoAnswer, std::nullopt, 190'000, 8);
  EXPECT_EQ(rows(), (std::vector<std::string>{
                        "request at 0, -1",
                        "request at 50000, -1",
                        "reply at 60000, 10000",
                        "request at 100000, -1",
                        "note at 140000, -1",
                        "reply at 140000, ≤40000",  // its stamp was the echo's
                        "request at 150000, -1",
                        "none at 190000, -1",
                    }));
  EXPECT_EQ(line.recorder.Counters().good, 2) << "the note counts for nothing";
  EXPECT_EQ(line.recorder.Timeline().At(0).judged, 3);

  line.recorder.ResetCounters();
  line.recorder.ClearJournal();
  line.Send(kPoll, false, 200'000);
  line.Reply(kPollReply, 201'000, 240'000, 8);
  EXPECT_EQ(rows(), (std::vector<std::string>{"request at 200000, -1", "reply at 240000, ≤40000"}));
}

// Behind an echoing adapter the request's end is known: the step dates it from the
// echo's first byte, a character a byte after it (here 1 ms). The delay runs from
// there to the reply's own first byte, exactly, and counts in the statistics. The
// poll (8 bytes) goes out at 0; its echo begins at 1 ms and ends at 8 ms.
TEST(RecorderLineTime, BehindAnEchoTheDelayRunsFromTheEchosEndExactly) {
  struct Case {
    const char* name;
    std::optional<int64_t> echoEndUs;     // the request's end, as the step dated it
    std::optional<int64_t> replyFirstUs;  // the reply's first byte
    const char* row;
    bool counted;
  };
  const Case cases[] = {
      {"the echo's end", 8'000, 14'000, "reply at 14000, 6000 from the echo", true},
      // The echo began while the write was returning, before the monitor dated the request.
      {"an echo before the request's date", 6'500, 14'000, "reply at 14000, 7500 from the echo", true},
      {"a reply dated before the echo's end: a bound", 8'000, 7'000, "reply at 40000, ≤40000", false},
      {"no stamp of the reply: a bound", 8'000, std::nullopt, "reply at 40000, ≤40000", false},
      {"the step saw no echo's end: a bound", std::nullopt, 14'000, "reply at 40000, ≤40000", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Line line;
    line.Send(kPoll, false, 0);
    line.Reply(kPollReply, c.replyFirstUs, 40'000, 8, c.echoEndUs);
    EXPECT_EQ(line.Last(), c.row);
    EXPECT_EQ(line.recorder.Counters().delay.Count(), c.counted ? 1 : 0);
    EXPECT_TRUE(line.recorder.EchoSeen());
  }
}

// A translating gateway's transaction numbers and what it dropped, as its link
// reports them beside the step: the request and its reply carry their number, a
// reply of another transaction and the gateway's own exception for its line are
// rows of their own, counted apart and never as replies. A serial line has none.
TEST(RecorderTransport, TransactionNumbersAndDroppedRepliesAreRowsOfTheirOwn) {
  Line serial;
  serial.Send(kPoll, false, 0);
  serial.Reply(kPollReply, 20'000, 40'000);
  EXPECT_FALSE(serial.recorder.TransactionsSeen());
  EXPECT_FALSE(serial.recorder.Journal().At(0).hasTransaction);
  EXPECT_FALSE(serial.recorder.Journal().At(1).hasTransaction);

  // The framing still being found: a probe in Modbus TCP answered by an RTU frame
  // (a transparent gateway) keeps its number, but shows no column of numbers.
  Line probe;
  probe.characterUs = 0;
  probe.recorder.RequestWrapped(1);
  probe.Send(kPoll, false, 0);
  probe.Reply(kPollReply, 20'000, 40'000);
  EXPECT_TRUE(probe.recorder.Journal().At(0).hasTransaction);
  EXPECT_FALSE(probe.recorder.Journal().At(1).hasTransaction);
  EXPECT_FALSE(probe.recorder.TransactionsSeen());

  Line line;
  line.characterUs = 0;              // a gateway has no character time
  line.recorder.ReplyUnwrapped(40);  // from before the request: not its reply's number
  line.recorder.RequestWrapped(41);
  line.Send(kPoll, false, 0);
  const std::vector<uint8_t> stale = WithCrc(Hex("01 06 00 CB 00 28"));
  line.recorder.ReplyDropped({stale, 40, 41});
  line.recorder.ReplyUnwrapped(41);
  line.Reply(kPollReply, 20'000, 40'000);
  line.recorder.RequestWrapped(42);
  line.Send(kPoll, false, 50'000);
  const std::vector<uint8_t> silent = WithCrc(Hex("01 83 0B"));
  line.recorder.GatewayAnswered(silent, 42);
  line.Judge({}, Verdict::NoAnswer, std::nullopt, 300'000);

  const Monitor::TrafficJournal& j = line.recorder.Journal();
  ASSERT_EQ(j.Size(), 6u);
  const auto row = [&j](size_t i) {
    const Monitor::TrafficRecord& r = j.At(i);
    return std::to_string(static_cast<int>(r.kind)) + (r.hasTransaction ? " #" + std::to_string(r.transaction) : "") +
           (r.kind == RecordKind::OtherTransaction ? " of " + std::to_string(r.expectedTransaction) : "") + " " +
           ToHex(std::vector<uint8_t>(r.Bytes().begin(), r.Bytes().end()));
  };
  const auto kind = [](RecordKind k) { return std::to_string(static_cast<int>(k)); };
  EXPECT_EQ(row(0), kind(RecordKind::Request) + " #41 " + ToHex(WithCrc(Hex(kPoll))));
  EXPECT_EQ(row(1), kind(RecordKind::OtherTransaction) + " #40 of 41 " + ToHex(stale));
  EXPECT_EQ(row(2), kind(RecordKind::Reply) + " #41 " + ToHex(WithCrc(Hex(kPollReply))));
  EXPECT_EQ(row(3), kind(RecordKind::Request) + " #42 " + ToHex(WithCrc(Hex(kPoll))));
  EXPECT_EQ(row(4), kind(RecordKind::GatewaySilence) + " #42 " + ToHex(silent));
  EXPECT_EQ(row(5), kind(RecordKind::NoAnswer) + " ");
  EXPECT_TRUE(line.recorder.TransactionsSeen());
  const Monitor::TrafficCounters& c = line.recorder.Counters();
  EXPECT_EQ(c.good, 1);
  EXPECT_EQ(c.otherTransaction, 1);
  EXPECT_EQ(c.gatewaySilence, 1);
  EXPECT_EQ(c.noAnswer, 1);
  EXPECT_TRUE(c.exceptions.empty()) << "the gateway's word for its line is no controller's exception";
}

}  // namespace
