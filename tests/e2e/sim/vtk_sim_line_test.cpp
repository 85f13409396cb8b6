// End-to-end tests of vtk_sim's real line: the turnaround, an adapter's echo, and
// line pace with its half-duplex collisions. Times are only ever lower bounds
// taken from the test's clock before it sends (the simulator cannot act sooner);
// every wait ends on an event: bytes at the master, or a line of the wire log.
#include "tests/support/frame_crc.h"
#include "tests/support/hex.h"
#include "tests/support/sim_harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>

using namespace Tests::Support;

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// The wire log's times are whole microseconds, cut short.
constexpr double kLogResolution = 1e-6;

// A memory read of 80 bytes: a 7-byte request and an 87-byte reply, long enough to talk over.
const Bytes kLongRequest = WithCrc(Hex("01 64 00 00 50"));
constexpr size_t kLongReplySize = 5 + 80 + 2;
// Register 202: a short reply whose bytes the simulator fixes.
const Bytes kShortRequest = WithCrc(Hex("01 03 00 CA 00 01"));
const Bytes kShortReply = WithCrc(Hex("01 03 02 00 00"));

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes Joined(const std::vector<RawMaster::Arrival>& arrivals) {
  Bytes out;
  for (const auto& a : arrivals) out.insert(out.end(), a.bytes.begin(), a.bytes.end());
  return out;
}

// One character at these settings, as the line gives it: start, data, parity, stop bits.
Seconds CharacterTime(int baud, int dataBits, bool parity, int stopBits) {
  return Seconds((1.0 + dataBits + (parity ? 1 : 0) + stopBits) / baud);
}

class VtkSimLine : public ::testing::Test, protected SimOnPty {
 protected:
  void Start(std::vector<std::string> options) {
    const std::string why = SimOnPty::Start(std::move(options));
    ASSERT_TRUE(why.empty()) << why;
  }
};

// The adapter loops back what the master sends, before anything the controller
// answers: requests, other slaves' frames and garbage alike, paced or not.
TEST_F(VtkSimLine, EchoSendsTheMastersBytesBackAheadOfTheReply) {
  struct Case {
    const char* what;
    const char* command;  // run first; empty: none
    Bytes sent;
    Bytes reply;  // expected after the echo; empty: none
  };
  const Case cases[] = {
      {"a request", "", kShortRequest, kShortReply},
      {"another slave's request", "", WithCrc(Hex("02 03 00 CA 00 01")), {}},
      {"garbage", "", Hex("FF 00 13"), {}},
      {"a request at line pace", "pace on", kShortRequest, kShortReply},
      {"garbage at line pace", "pace on", Hex("55 AA"), {}},
  };
  Start({"--echo"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (*c.command) {
      ASSERT_TRUE(sim->Command(c.command));
    }
    master->Send(c.sent);
    // Echoed as soon as heard, before the frame ends; answered, if at all, once its TX line is out.
    const auto first = sim->Next([](const LogLine& l) { return l.tag == "ECHO" || IsRequest(l); });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->tag + " " + first->rest, "ECHO " + ToHex(c.sent));
    ASSERT_TRUE(sim->Next(IsRequest));
    if (!c.reply.empty()) {
      ASSERT_TRUE(sim->Next("TX"));
    }
    const Bytes got = master->Receive(10000ms, 100ms);
    EXPECT_EQ(ToHex(got), ToHex(c.sent) + (c.reply.empty() ? "" : " " + ToHex(c.reply)));
  }
}

// The reply's first byte comes no sooner than the turnaround after the request
// was sent (only a lower bound: the simulator may be later, never sooner).
TEST_F(VtkSimLine, ReplyStartsNoSoonerThanTheTurnaround) {
  struct Case {
    const char* what;
    const char* command;
    std::chrono::milliseconds turnaround;
  };
  const Case cases[] = {
      {"option", "", 150ms},
      {"at line pace", "pace on", 150ms},
      {"command", "turnaround 300", 300ms},
      {"command, at line pace", "pace off", 300ms},
  };
  Start({"--turnaround", "150"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (*c.command) {
      ASSERT_TRUE(sim->Command(c.command));
    }
    const auto sent = Clock::now();
    master->Send(kShortRequest);
    const auto arrivals = master->ReceiveTimed(10000ms, 100ms);
    ASSERT_FALSE(arrivals.empty());
    EXPECT_GE(arrivals.front().at - sent, c.turnaround);
    EXPECT_EQ(ToHex(Joined(arrivals)), ToHex(kShortReply));
  }
}

// At line pace the request is heard only when its last byte would have arrived
// and the frame gap has passed, and the reply takes its bytes' time: from the
// request sent to the reply's last byte, at least request + 3.5 + reply characters.
TEST(VtkSimPace, RequestAndReplyTakeTheirLineTime) {
  struct Case {
    const char* settings;
    Seconds character;
  };
  const Case cases[] = {
      {"9600,n,8,2", CharacterTime(9600, 8, false, 2)},
      {"4800,n,8,1", CharacterTime(4800, 8, false, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    SimOnPty line;
    const std::string why = line.Start({"--pace", "--settings", c.settings});
    ASSERT_TRUE(why.empty()) << why;
    const auto sent = Clock::now();
    const double sentAt = Seconds(sent.time_since_epoch()).count();  // the wire log's clock (monotonic)
    line.master->Send(kLongRequest);
    const auto arrivals = line.master->ReceiveTimed(10000ms, 100ms);
    const Bytes reply = Joined(arrivals);
    ASSERT_EQ(reply.size(), kLongReplySize) << ToHex(reply);
    EXPECT_TRUE(CrcOk(reply));
    const double request = static_cast<double>(kLongRequest.size());
    const auto heard = line.sim->Next("RX");
    ASSERT_TRUE(heard);
    EXPECT_GE(heard->time - sentAt, (request + 3.5) * c.character.count() - kLogResolution);
    EXPECT_GE(Seconds(arrivals.back().at - sent).count(),
              (request + 3.5 + static_cast<double>(kLongReplySize)) * c.character.count());
  }
}

// Half duplex: bytes from the master while the reply is due or going out garble
// it. The reply stops, a COLLISION line says so, and the master's bytes are a new
// frame, answered in its turn.
TEST(VtkSimPace, TalkingOverTheReplyCutsItAndStartsANewFrame) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    bool duringReply;  // false: talk as soon as the request is heard, inside the turnaround
  };
  const Case cases[] = {
      {"during the turnaround", {"--pace", "--turnaround", "1000"}, false},
      {"during the paced reply", {"--pace", "--settings", "1200,n,8,2"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimOnPty line;
    const std::string why = line.Start(c.options);
    ASSERT_TRUE(why.empty()) << why;
    line.master->Send(kLongRequest);
    Bytes got;
    if (c.duringReply) {
      got = line.master->Receive(10000ms, 0ms);  // the reply's first bytes
      ASSERT_FALSE(got.empty());
      ASSERT_LT(got.size(), kLongReplySize);
    } else {
      ASSERT_TRUE(line.sim->Next("RX"));
    }
    line.master->Send(kShortRequest);

    const auto collision = line.sim->Next("COLLISION");
    ASSERT_TRUE(collision);
    EXPECT_EQ(collision->rest.rfind("request received while answering: ", 0), 0u) << collision->rest;
    const auto next = line.sim->Next(IsRequest);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->tag + " " + next->rest, "RX " + ToHex(kShortRequest));
    const auto answer = line.sim->Next("TX");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->rest, ToHex(kShortReply));

    // All written by now: what the first reply got out, then the second whole.
    const Bytes rest = line.master->Receive(1000ms, 30ms);
    got.insert(got.end(), rest.begin(), rest.end());
    ASSERT_GE(got.size(), kShortReply.size());
    EXPECT_LT(got.size() - kShortReply.size(), kLongReplySize) << "the first reply went out whole";
    EXPECT_EQ(ToHex(Bytes(got.end() - static_cast<std::ptrdiff_t>(kShortReply.size()), got.end())), ToHex(kShortReply));
  }
}

// Without pacing the line stays a pseudo-terminal's: the master may talk over
// a due reply, and both replies go out whole.
TEST_F(VtkSimLine, WithoutPaceNoReplyIsCut) {
  Start({"--turnaround", "300"});
  master->Send(kLongRequest);
  ASSERT_TRUE(sim->Next("RX"));
  master->Send(kShortRequest);
  ASSERT_TRUE(sim->Next([](const LogLine& l) { return l.tag == "TX" && l.rest == ToHex(kShortReply); }));
  EXPECT_EQ(master->Receive(1000ms, 30ms).size(), kLongReplySize + kShortReply.size());
  EXPECT_FALSE(sim->Next("COLLISION", 0ms));
}

// The line's misbehaviours around a reply, paced: what reaches the master in
// order, and the wire log's tag for each part.
TEST(VtkSimPace, LateSecondUnitAndTrailingByteGoOutAfterTheReply) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    Bytes expected;                 // at the master, for one request
    std::vector<const char*> tags;  // after RX, in order
  };
  const Case cases[] = {
      {"a trailing byte", {"--trailing-byte"}, Cat(kShortReply, Hex("00")), {"TX", "TRAIL"}},
      {"a second unit", {"--second-unit", "20"}, Cat(kShortReply, kShortReply), {"TX", "SECOND"}},
      {"both",
       {"--trailing-byte", "--second-unit", "5"},
       Cat(Cat(kShortReply, Hex("00")), kShortReply),
       {"TX", "TRAIL", "SECOND"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimOnPty line;
    std::vector<std::string> options = c.options;
    options.push_back("--pace");
    const std::string why = line.Start(options);
    ASSERT_TRUE(why.empty()) << why;
    line.master->Send(kShortRequest);
    ASSERT_TRUE(line.sim->Next("RX"));
    for (const char* tag : c.tags) {
      const auto sent = line.sim->Next([](const LogLine& l) { return l.tag != "INFO" && l.tag != "CMD"; });
      ASSERT_TRUE(sent);
      EXPECT_EQ(sent->tag, tag);
    }
    EXPECT_EQ(ToHex(line.master->Receive(10000ms, 100ms)), ToHex(c.expected));
  }
}

// Every Nth reply starts late-ms after its request, whatever the turnaround; on
// four wires the master's next request does not cut it, on two it would.
TEST(VtkSimPace, EveryNthReplyIsLateAndFourWiresKeepIt) {
  SimOnPty line;
  const std::string why = line.Start({"--pace", "--four-wire", "--late-every", "2", "--late-ms", "150"});
  ASSERT_TRUE(why.empty()) << why;
  line.master->Send(kShortRequest);
  EXPECT_EQ(ToHex(line.master->Receive(10000ms, 30ms)), ToHex(kShortReply));
  const auto sent = Clock::now();
  line.master->Send(kShortRequest);
  ASSERT_TRUE(line.sim->Next("LATE"));  // logged once the request is heard
  // Talked over while the late reply is due: heard and answered at once, and the
  // late reply still goes out whole after it.
  line.master->Send(kShortRequest);
  const auto arrivals = line.master->ReceiveTimed(10000ms, 300ms);
  ASSERT_FALSE(arrivals.empty());
  EXPECT_GE(arrivals.back().at - sent, 150ms);
  EXPECT_EQ(ToHex(Joined(arrivals)), ToHex(Cat(kShortReply, kShortReply)));
  EXPECT_FALSE(line.sim->Next("COLLISION", 0ms));
}

// A master that talks within 3.5 characters of the reply's end is logged EARLY;
// one that waits the frame gap is not.
TEST(VtkSimPace, RequestWithinTheFrameGapAfterAReplyIsLoggedEarly) {
  SimOnPty line;
  const std::string why = line.Start({"--pace", "--settings", "1200,n,8,2"});
  ASSERT_TRUE(why.empty()) << why;
  line.master->Send(kShortRequest);
  ASSERT_TRUE(line.sim->Next("TX"));
  // The reply's last byte is logged when it has left; at 1200 the gap is 32 ms.
  (void)line.master->Receive(10000ms, 0ms);
  line.master->Send(kShortRequest);
  const auto early = line.sim->Next([](const LogLine& l) { return l.tag == "EARLY" || l.tag == "RX"; });
  ASSERT_TRUE(early);
  EXPECT_EQ(early->tag, "EARLY");
  EXPECT_EQ(early->rest.rfind("request began ", 0), 0u) << early->rest;
  ASSERT_TRUE(line.sim->Next("TX"));
  (void)line.master->Receive(10000ms, 100ms);  // quiet for 100 ms: well past the gap
  line.master->Send(kShortRequest);
  ASSERT_TRUE(line.sim->Next("TX"));
  EXPECT_FALSE(line.sim->Next("EARLY", 0ms));
}

std::string Quoted(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += " '" + w + "'";
  return out;
}

// The options are refused as the other options are: status 2 and a reason. An
// accepted line reaches the opening of /dev/null, which is no serial line (status 1).
TEST(VtkSimLineCommandLine, RefusesBadTurnaroundEchoAndPaceOptions) {
  struct Case {
    std::vector<std::string> args;
    bool accepted;
  };
  const Case cases[] = {
      {{"--turnaround", "0"}, true},
      {{"--turnaround", "10000"}, true},
      {{"--turnaround=0x10"}, true},
      {{"--echo", "--pace"}, true},
      {{"--turnaround", "-1"}, false},
      {{"--turnaround", "10001"}, false},
      {{"--turnaround", "soon"}, false},
      {{"--turnaround", ""}, false},
      {{"--turnaround"}, false},
      {{"--echo=on"}, false},
      {{"--pace=1"}, false},
  };
  for (const Case& c : cases) {
    const std::string args = Quoted(c.args);
    SCOPED_TRACE(args);
    // The device first: a refused value must not be taken for it.
    const int status = std::system((std::string(VTK_SIM_PATH) + " /dev/null" + args + " 2>/dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.accepted ? 1 : 2);
  }
}

TEST_F(VtkSimLine, RefusesBadTurnaroundEchoAndPaceCommands) {
  struct Case {
    const char* command;
    bool accepted;
  };
  const Case cases[] = {
      {"turnaround 10000", true},  {"turnaround 0x10", true}, {"turnaround 0", true},    {"echo on", true},
      {"echo off", true},          {"pace on", true},         {"pace off", true},        {"turnaround -1", false},
      {"turnaround 10001", false}, {"turnaround x", false},   {"turnaround", false},     {"turnaround 1 2", false},
      {"echo maybe", false},       {"echo", false},           {"pace 1", false},         {"pace ON", false},
      {"late-every 10", true},     {"late-ms 116", true},     {"late-ms 10001", false},  {"late-every x", false},
      {"second-unit 0", true},     {"second-unit off", true}, {"second-unit -1", false}, {"trailing-byte on", true},
      {"trailing-byte 1", false},  {"four-wire on", true},    {"four-wire", false},
  };
  Start({});
  for (const Case& c : cases) EXPECT_EQ(sim->Command(c.command), c.accepted) << c.command;
}

}  // namespace
