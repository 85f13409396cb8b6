#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "exchange/request_ring.h"
#include "exchange/status_texts.h"
#include "exchange/traffic_tap.h"
#include "tests/fakes/engine_fixture.h"

namespace {

using Tests::Fakes::Engine;
using Tests::Fakes::Hex;
using Tests::Fakes::ToHex;
using Tests::Fakes::WithCrc;

const std::string kPoll = "01 03 00 C8 00 08 C5 F2";
const std::string kPollReply = "01 03 10 00 21 00 00 00 00 00 01 00 00 00 00 02 05 01 0A";

std::string Framed(const std::string& body) { return ToHex(WithCrc(Hex(body))); }

// The kinds of the stray frames the step reports.
struct StrayLog final : Modbus::TrafficTap {
  std::vector<Modbus::StrayKind> kinds;
  std::vector<std::string> bytes;
  std::vector<std::optional<int64_t>> delays;
  void ReplyJudged(const Modbus::JudgedReply&) override {}
  void RequestSent(const Modbus::SentRequest&) override {}
  void StrayReceived(const Modbus::StrayFrame& s) override {
    kinds.push_back(s.kind);
    bytes.push_back(ToHex({s.bytes.begin(), s.bytes.end()}));
    delays.push_back(s.delayUs);
  }
};

// What a step leaves in view: the status line, the failure count on the debug
// label, and the frame sent.
std::vector<std::string> Shown(const Engine& e) { return {e.window.status, e.window.debug, e.LastSent()}; }
using Strings = std::vector<std::string>;

TEST(ExchangeStep, FirstStepFindsNoAnswerAndSendsTheStatusPoll) {
  Engine e;
  e.Step();
  EXPECT_EQ(Shown(e), (Strings{Modbus::kTextNoAnswer, "1", kPoll}));
}

TEST(ExchangeStep, DebugLabelKeepsItsCaptionUntilTheFirstFailure) {
  Engine e;
  e.port.Queue(WithCrc(Hex("01 06 00 CB 00 01")));  // a stray good frame before anything was sent
  e.Step();
  EXPECT_EQ(e.window.debug, "debug");
  EXPECT_FALSE(e.state.ExchangeErrors.has_value());
  EXPECT_EQ(e.LastSent(), kPoll);  // retiring from the empty ring did not break it
}

TEST(ExchangeStep, IdleLinkAlternatesStatusPollAndTransactionWrite) {
  Engine e;
  e.Step();
  for (int n = 1; n <= 300; ++n) {
    ASSERT_EQ(e.LastSent(), kPoll) << n;
    e.StepWithReply(kPollReply.substr(0, kPollReply.size()));
    const std::string write = Framed("01 06 00 CB " + ToHex({static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)}));
    ASSERT_EQ(e.LastSent(), write) << n;
    ASSERT_EQ(e.window.transaction, std::to_string(n));
    e.StepWithReply("01 06 00 CB 00 01");
  }
  EXPECT_EQ(e.window.status, Modbus::kTextLinkUp);
  EXPECT_EQ(e.window.debug, "1");  // only the first step failed
}

TEST(ExchangeStep, TransactionNumberWrapsFrom65534To0) {
  Engine e;
  e.state.TransactionId = 65533;
  e.state.PollToggle = true;
  e.Step();
  EXPECT_EQ(e.LastSent(), Framed("01 06 00 CB FF FE"));
  EXPECT_EQ(e.window.transaction, "65534");
  e.StepWithReply("01 06 00 CB FF FE");  // retired; poll next
  e.StepWithReply(kPollReply);
  EXPECT_EQ(e.LastSent(), Framed("01 06 00 CB 00 00"));
  EXPECT_EQ(e.window.transaction, "0");
}

struct FailureCase {
  const char* name;
  std::string reply;  // hex as received
  const char* status;
};

class ExchangeFailures : public ::testing::TestWithParam<FailureCase> {};

// A failed exchange counts, shows its text and sends the very same frame again,
// so a repeated transaction write carries the same number.
TEST_P(ExchangeFailures, RepeatTheHeadRequest) {
  Engine e;
  e.state.PollToggle = true;  // the next idle request is the transaction write
  e.Step();
  const std::string first = e.LastSent();
  ASSERT_EQ(first, Framed("01 06 00 CB 00 01"));
  e.port.Queue(Hex(GetParam().reply));
  e.Step();
  EXPECT_EQ(e.window.status, GetParam().status);
  EXPECT_EQ(e.window.debug, "2");
  EXPECT_EQ(e.LastSent(), first);
  EXPECT_EQ(e.window.transaction, "1");
  EXPECT_EQ(Modbus::PendingCount(e.state.txQueue), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ExchangeFailures,
    ::testing::Values(FailureCase{"Silence", "", Modbus::kTextNoAnswer},
                      FailureCase{"OneByte", "01", Modbus::kTextNoAnswer},
                      FailureCase{"TwoBytes", "01 06", Modbus::kTextNoAnswer},
                      FailureCase{"WrongChecksum", "01 06 00 CB 00 01 00 00", Modbus::kTextCrcMismatch},
                      FailureCase{"SwappedChecksum", "01 06 00 CB 00 01 F4 39", Modbus::kTextCrcMismatch},
                      FailureCase{"ThreeBytes", "01 86 02", Modbus::kTextCrcMismatch}),
    [](const auto& info) { return std::string(info.param.name); });

// A frame whose address or function cannot answer the request is no reply: it is
// reported as foreign, and the request waits on for its own reply within its time.
// A memory write's reply may carry another address (the write may have changed
// the controller's own).
TEST(ExchangeStep, AFrameThatCannotAnswerTheRequestIsForeignAndTheWaitGoesOn) {
  struct Case {
    const char* name;
    const char* request;  // positions 1..n; empty: the status poll
    const char* frame;
    bool taken;
    const char* ownReply;  // when not taken: the request's own reply, which then is
  };
  const char* poll = "01 03 10 00 21 00 00 00 00 00 01 00 00 00 00 02 05 01 0A";
  const Case cases[] = {
      {"another address", "", "07 03 02 00 01", false, poll},
      {"another function", "", "01 10 00 CA 00 01", false, poll},
      {"another function's exception", "", "01 86 02", false, poll},
      {"a broadcast is never answered", "", "00 03 02 00 01", false, poll},
      {"its own exception", "", "01 83 02", true, ""},
      {"a memory write answered from another address", "65 00 0A 01 05", "07 65 00 0A 01 05", true, ""},
      {"a memory read answered from another address", "64 00 0A 01", "07 64 00 0A 01 05", false, "01 64 00 0A 01 05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine e;
    e.port.characterUs = 1146;
    e.state.Pace.replyTimeoutUs = 100'000;
    StrayLog strays;
    Modbus::AttachTap(e.state, strays);
    if (*c.request) {
      e.Ask(c.request);
    } else {
      e.Step();
    }
    const size_t sent = e.port.written.size();
    e.StepWithReply(c.frame);
    EXPECT_EQ(strays.kinds.size(), c.taken ? 0U : 1U);
    if (c.taken) {
      EXPECT_EQ(e.window.debug, "1");  // only the first step's empty line failed
      continue;
    }
    EXPECT_EQ(strays.kinds.front(), Modbus::StrayKind::Foreign);
    EXPECT_EQ(e.port.written.size(), sent) << "the request's time is not up";
    EXPECT_EQ(e.state.Strays.foreign, 1);
    // Its own reply, within its time, is still taken.
    e.link.nowUs += 1'000;
    e.port.Queue(WithCrc(Hex(c.ownReply)));
    e.link.nowUs += 1'000;
    Modbus::ExchangeStep(e.link);
    EXPECT_EQ(e.window.status, Modbus::kTextLinkUp);
  }
}

// A step that runs late (a timer a busy machine held up) finds a reply already in
// that began after the request's time was up: with the port's own stamp of its
// first byte it is the request's late reply, named with its delay, never taken in
// time; without one the step cannot tell, and takes it.
TEST(ExchangeStep, AReplyThatBeganAfterItsTimeIsLateHoweverLateTheStepFindsIt) {
  struct Case {
    const char* name;
    int64_t afterDeadlineUs;  // the first byte's stamp, past the request's time
    bool stamped;
    bool late;
  };
  const Case cases[] = {
      {"in time, found late", -5'000, true, false},
      {"2 ms past its time", 2'000, true, true},
      {"past its time, no stamp", 2'000, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine e;
    e.port.characterUs = 1146;
    e.port.stamped = c.stamped;
    e.state.Pace.replyTimeoutUs = 100'000;
    StrayLog strays;
    Modbus::AttachTap(e.state, strays);
    e.Step();  // the poll goes out at 50 ms
    // Its 8 bytes, 3.5 characters of gap, one character, then the timeout.
    const int64_t deadline = 50'000 + 8 * 1146 + 4011 + 1146 + 100'000;
    e.port.QueueAt(WithCrc(Hex(kPollReply)), deadline + c.afterDeadlineUs);
    e.link.nowUs = deadline + 30'000;
    EXPECT_TRUE(Modbus::ExchangeStep(e.link).judged);
    EXPECT_EQ(e.window.status, c.late ? Modbus::kTextNoAnswer : Modbus::kTextLinkUp);
    EXPECT_EQ(e.state.Strays.late, c.late ? 1 : 0);
    if (c.late) {
      ASSERT_EQ(strays.kinds, std::vector<Modbus::StrayKind>{Modbus::StrayKind::Late});
      EXPECT_EQ(strays.delays.front(), deadline + c.afterDeadlineUs - (50'000 + 8 * 1146));
    }
  }
}

// A byte stuck to a good reply is the line's whether the step read it before the
// next request went out or only after (a busy machine, an adapter's latency): the
// same kind, so the same unit gets the same verdict every run.
TEST(ExchangeStep, AByteStuckToAReplyIsTrailingHoweverLateItIsRead) {
  for (const bool readAfterTheNextRequest : {false, true}) {
    SCOPED_TRACE(readAfterTheNextRequest ? "read after the next request left" : "read before it");
    Engine e;
    e.port.characterUs = 1146;
    StrayLog strays;
    Modbus::AttachTap(e.state, strays);
    e.Step();
    auto reply = WithCrc(Hex(kPollReply));
    if (!readAfterTheNextRequest) reply.push_back(0x00);
    const size_t sent = e.port.written.size();
    e.port.Queue(reply);
    for (int i = 0; i < 3 && e.port.written.size() == sent; ++i) e.Step();  // judged, then the next request
    ASSERT_EQ(e.port.written.size(), sent + 1);
    if (readAfterTheNextRequest) e.port.Queue({0x00});
    e.link.nowUs += 1'000;
    Modbus::ExchangeStep(e.link);
    e.StepWithReply("01 06 00 CB 00 01");
    EXPECT_EQ(strays.kinds, std::vector<Modbus::StrayKind>{Modbus::StrayKind::Trailing});
    EXPECT_EQ(e.state.Strays.foreign, 0);
    EXPECT_EQ(e.window.status, Modbus::kTextLinkUp);
  }
}

// Behind an echoing adapter the request ends with its echo: the port's stamp of the
// echo's first byte and a character a byte after it, however the reads fell. One
// read of the echo and the reply together used to date the echo's end from the
// read's last byte, just before the reply, as if no turnaround lay between them.
TEST(ExchangeStep, BehindAnEchoTheRequestEndsWithItsEchoHoweverTheReadsFell) {
  struct EndTap final : Modbus::TrafficTap {
    std::vector<std::optional<int64_t>> ends;
    void ReplyJudged(const Modbus::JudgedReply& r) override { ends.push_back(r.requestEndUs); }
    void RequestSent(const Modbus::SentRequest&) override {}
  };
  for (const bool oneRead : {true, false}) {
    SCOPED_TRACE(oneRead ? "echo and reply in one read" : "each in its own read");
    Engine e;
    constexpr int64_t kChar = 1146;
    e.port.characterUs = kChar;
    e.port.stamped = true;
    e.state.Pace.replyTimeoutUs = 100'000;
    EndTap tap;
    Modbus::AttachTap(e.state, tap);
    e.Step();  // the poll goes out at 50 ms; its echo comes back as it leaves
    const std::vector<uint8_t> echo = Hex(kPoll);
    const std::vector<uint8_t> reply = WithCrc(Hex(kPollReply));
    const int64_t echoFirstUs = 50'000 + kChar;
    const int64_t echoEndUs = echoFirstUs + 7 * kChar;
    const int64_t replyEndUs = echoEndUs + 30'000 + static_cast<int64_t>(reply.size()) * kChar;
    e.port.QueueAt(echo, echoFirstUs);
    if (oneRead) {
      e.port.QueueAt(reply, replyEndUs);
    } else {
      e.port.lastByteUs = echoEndUs;
      e.link.nowUs = echoEndUs + 1'000;
      EXPECT_FALSE(Modbus::ExchangeStep(e.link).judged);
      e.port.lastByteUs.reset();
      e.port.QueueAt(reply, replyEndUs);
    }
    e.link.nowUs = replyEndUs + 10'000;
    EXPECT_TRUE(Modbus::ExchangeStep(e.link).judged);
    EXPECT_EQ(e.window.status, Modbus::kTextLinkUp);
    EXPECT_EQ(tap.ends.back(), echoEndUs);
  }
}

// A reply still arriving at the tick is waited for, not judged, and nothing is
// written while it arrives: its length follows from the request.
TEST(ExchangeStep, AReplyArrivingAcrossTheTickIsReadToItsEndBeforeItIsJudged) {
  Engine e;
  e.port.characterUs = 1146;  // 9600,n,8,2
  e.Step();
  const auto reply = WithCrc(Hex(kPollReply));
  e.Arriving(std::vector<uint8_t>(reply.begin(), reply.begin() + 10));
  const Modbus::StepReport waited = e.Step();
  EXPECT_FALSE(waited.judged);
  EXPECT_EQ(waited.sent, 0);
  EXPECT_EQ(e.port.written.size(), 1U) << "a byte was written while the reply arrived";
  ASSERT_TRUE(waited.wakeUs.has_value());
  EXPECT_GT(*waited.wakeUs, e.link.nowUs) << "the step asks to be run again when the reply should be whole";
  e.port.Queue(std::vector<uint8_t>(reply.begin() + 10, reply.end()));
  e.Step();
  EXPECT_EQ(e.window.status, Modbus::kTextLinkUp);
  EXPECT_EQ(e.LastSent(), Framed("01 06 00 CB 00 01"));
}

// A reply that stops half-way is judged when its time is up, then asked again;
// a tail that comes after the repeat is noise, and the next whole reply is good.
TEST(ExchangeStep, AReplyThatStopsHalfWayIsJudgedWhenItsTimeIsUpThenRepeated) {
  Engine e;
  e.port.characterUs = 1146;
  e.Step();
  const auto reply = WithCrc(Hex(kPollReply));
  e.Arriving(std::vector<uint8_t>(reply.begin(), reply.begin() + 10));
  // Nothing more comes: the steps wait, writing nothing, until the reply's line
  // time and the margin for an adapter's bursts are up.
  int waited = 0;
  while (!e.Step().judged && waited < 10) ++waited;
  EXPECT_GE(waited, 1);
  EXPECT_LE(int64_t{waited} * 50'000, 13 * 1146 + 100'000) << "waited longer than the reply's time";
  EXPECT_EQ(e.LastSent(), kPoll);
  EXPECT_EQ(e.port.written.size(), 2U);
  std::vector<uint8_t> late(reply.begin() + 10, reply.end());
  const auto next = WithCrc(Hex(kPollReply));
  late.insert(late.end(), next.begin(), next.end());
  e.port.Queue(late);
  e.Step();
  // The rest of the cut reply is no reply of the repeat (it begins with no address
  // and function of it, while the repeat is leaving): the tail of the reply before,
  // counted with the bytes stuck to a reply, not as a frame of its own; the good
  // reply stuck to it is taken.
  EXPECT_EQ(e.window.status, Modbus::kTextLinkUp);
  EXPECT_EQ(e.window.debug, "2");
  EXPECT_EQ(e.state.Strays.trailing, 1);
  EXPECT_EQ(e.state.Strays.foreign, 0);
}

// A machine too busy to hand a request over at once: its silence is not judged
// (and nothing else goes out) until the port has taken all of it, and then only
// after the reply's time counted from there.
TEST(ExchangeStep, NoSilenceIsJudgedWhileTheRequestIsStillBeingHandedOver) {
  Engine e;
  e.Step();
  e.port.sending = true;
  e.Step();  // the status poll goes out, and stays in the port's hands
  const size_t written = e.port.written.size();
  const std::string status = e.window.status;
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(e.Step().judged);
  EXPECT_EQ(e.port.written.size(), written);
  EXPECT_EQ(e.window.status, status);
  e.port.sending = false;
  EXPECT_FALSE(e.Step().judged) << "its time counts from the hand-over";
  EXPECT_TRUE(e.Step().judged);
  EXPECT_EQ(e.window.status, Modbus::kTextNoAnswer);
  EXPECT_EQ(e.port.written.size(), written + 1);
}

TEST(ExchangeStep, MoreThan260BytesAreDrainedAndOnlyTheFirst260Kept) {
  Engine e;
  e.Ask("2B 0E 01 00");  // a function whose reply has no length the tool knows
  std::vector<uint8_t> flood(300);
  for (size_t i = 0; i < flood.size(); ++i) flood[i] = static_cast<uint8_t>(i);
  flood[0] = 0x01;
  flood[1] = 0x2B;
  e.port.Queue(flood);
  e.Step();
  EXPECT_TRUE(e.port.incoming.empty());
  EXPECT_EQ(e.state.RxCount, 260);
  EXPECT_EQ(e.state.RxBuffer[259], 259 & 0xFF);
  EXPECT_EQ(e.window.status, Modbus::kTextCrcMismatch);
  EXPECT_EQ(e.LastSent(), Framed("01 2B 0E 01 00"));
}

// 256 bytes before a matching CRC: more than a CRC may cover, so it counts as a
// mismatch instead of reading past the frame limit.
TEST(ExchangeStep, OverlongReplyWithAMatchingChecksumCountsAsMismatch) {
  Engine e;
  e.Step();
  std::vector<uint8_t> body(256, 0x55);
  body[0] = 1;
  body[1] = 3;
  e.port.Queue(WithCrc(body));  // the simulator's CRC has no 255-byte cap
  e.Step();
  EXPECT_EQ(Shown(e), (Strings{Modbus::kTextCrcMismatch, "2", kPoll}));
}

TEST(ExchangeStep, SlaveAddressIsAppliedAtSendTime) {
  Engine e;
  e.Step();
  e.window.slaveAddress = 17;
  e.Step();  // no answer: repeated with the new address and so a new CRC
  EXPECT_EQ(e.LastSent(), Framed("11 03 00 C8 00 08"));
}

TEST(ExchangeStep, RequestsQueuedWhileTheLinkIsDownGoOutInOrder) {
  Engine e;
  e.Step();  // poll at the head, never answered
  for (int i = 0; i < 5; ++i) e.Step();
  for (uint8_t v = 1; v <= 3; ++v) Modbus::PublishRequest(e.state.txQueue, {0, 16, 0, 0xCA, 0, 1, 2, 0, v});
  e.Step();
  EXPECT_EQ(e.LastSent(), kPoll);
  e.StepWithReply(kPollReply);
  for (uint8_t v = 1; v <= 3; ++v) {
    const std::string expected = Framed("01 10 00 CA 00 01 02 00 " + ToHex({v}));
    EXPECT_EQ(e.LastSent(), expected);
    e.StepWithReply("01 10 00 CA 00 01");
  }
  EXPECT_EQ(e.LastSent(), Framed("01 06 00 CB 00 01"));  // idle again
}

TEST(ExchangeStep, ClosedPortWritesNothingAndKeepsTheHead) {
  Engine e;
  e.port.open = false;
  for (int i = 0; i < 3; ++i) e.Step();
  EXPECT_TRUE(e.port.written.empty());
  EXPECT_EQ(Modbus::PendingCount(e.state.txQueue), 1);
  EXPECT_EQ(e.window.debug, "3");
  e.port.open = true;
  e.Step();
  EXPECT_EQ(e.LastSent(), kPoll);
}

// The window spaces its steps by what went out, so the count is that of the wire.
TEST(ExchangeStep, ReportsTheBytesItWrote) {
  Engine e;
  EXPECT_EQ(Modbus::ExchangeStep(e.link).sent, 8);  // the status poll
  ASSERT_TRUE(Modbus::PublishRequest(e.state.txQueue, {0, 16, 0, 202, 0, 1, 2, 0, 5}));
  e.port.Queue(WithCrc(Hex("01 03 10 00 25 00 00 00 00 00 00 00 00 00 00 01 02 03 0C")));
  EXPECT_EQ(Modbus::ExchangeStep(e.link).sent, 11);  // the outputs write, address and checksum added
  EXPECT_EQ(e.port.written.back().size(), 11u);
  e.port.open = false;
  EXPECT_EQ(Modbus::ExchangeStep(e.link).sent, 0);
}

TEST(ExchangeStep, ReducedProgramPollsSixRegisters) {
  Engine e(Modbus::kIoVariant);
  e.Step();
  EXPECT_EQ(e.LastSent(), Framed("01 03 00 C8 00 06"));
}

}  // namespace
