// Every reply to its own request, on a line that gives each byte its time:
// vtk_sim paced on four wires (a late or stray frame reaches the tool whole, as it
// would garble nothing there), the exchange stepped as the bench check steps it,
// paced by the line. The simulator's wire log is the independent account of what
// was on the line; the exchange's tap must tell the same story. The simulator and
// the relay run out of the machine's load where the system allows it; a relay the
// kernel held up all the same is seen by a watch beside it, and a request it made
// early on the simulator's wire is the wire's, not the exchange's.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "exchange/exchange_step.h"
#include "exchange/traffic_tap.h"
#include "port/monotonic_clock.h"
#include "port/serial_port_service.h"
#include "tests/fakes/engine_fixture.h"
#include "tests/support/pty_pair.h"
#include "tests/support/relay_watch.h"
#include "tests/support/sim_harness.h"

namespace {

using namespace std::chrono_literals;

// What the exchange made of the line.
struct Tally final : Modbus::TrafficTap {
  int requests = 0, good = 0, noAnswer = 0, otherFailures = 0, late = 0, foreign = 0, trailing = 0;
  std::vector<int64_t> lateDelaysUs;
  void ReplyJudged(const Modbus::JudgedReply& r) override {
    if (requests == 0) return;  // the first step, before anything went out
    if (r.verdict == Modbus::Verdict::Good)
      ++good;
    else if (r.verdict == Modbus::Verdict::NoAnswer)
      ++noAnswer;
    else
      ++otherFailures;
  }
  void RequestSent(const Modbus::SentRequest& r) override { requests += r.written ? 1 : 0; }
  void StrayReceived(const Modbus::StrayFrame& s) override {
    if (s.kind == Modbus::StrayKind::Late) {
      ++late;
      lateDelaysUs.push_back(s.delayUs.value_or(-1));
    } else if (s.kind == Modbus::StrayKind::Foreign) {
      ++foreign;
    } else {
      ++trailing;
    }
  }
};

struct LineCase {
  const char* name;
  std::vector<std::string> sim;  // beside --pace --four-wire at 9600
  int64_t timeoutMs;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineReplies : public ::testing::TestWithParam<LineCase> {
 protected:
  void Start(const LineCase& c) {
    ASSERT_TRUE(pty.Ok());
    std::vector<std::string> args{"--settings", "9600,n,8,2", "--pace", "--four-wire"};
    args.insert(args.end(), c.sim.begin(), c.sim.end());
    args.push_back(pty.Sim());
    sim = std::make_unique<Tests::Support::SimProcess>(args);
    ASSERT_TRUE(sim->Next("INFO", 10s).has_value());
    ASSERT_TRUE(relay.Ok());
    Tests::Support::Unhurried(sim->Pid());
    Tests::Support::Unhurried(pty.SocatPid());
    const std::string master = pty.Master();
    port = std::make_unique<Port::SerialPortService>(
        [master](int32_t n) -> std::optional<std::string> { return n == 1 ? std::optional(master) : std::nullopt; });
    ASSERT_EQ(port->SetSettings("9600,n,8,2"), Modbus::PortResult::Ok);
    ASSERT_EQ(port->SetCommPort(1), Modbus::PortResult::Ok);
    ASSERT_EQ(port->SetPortOpen(true), Modbus::PortResult::Ok);
    state.Pace.replyTimeoutUs = c.timeoutMs * 1000;
    Modbus::AttachTap(state, tally);
  }

  // Steps as the bench check does, each when the line lets it, until `requests`
  // have gone out and the last one is judged.
  void Run(int requests) {
    Modbus::Link link{state, *port, window, variant, params};
    QEventLoop loop;
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    const auto step = [&] {
      link.nowUs = Port::MonotonicMicros();
      const Modbus::StepReport report = Modbus::ExchangeStep(link);
      if (tally.requests >= requests && state.Watch.phase != Modbus::LinePhase::Awaiting) return loop.quit();
      const int64_t now = Port::MonotonicMicros();
      const int64_t at = report.wakeUs.value_or(now + 50'000);
      wake.start(static_cast<int>(std::clamp<int64_t>((at - now + 999) / 1000, 0, 60'000)));
    };
    QObject::connect(&wake, &QTimer::timeout, &loop, step);
    QObject::connect(port.get(), &Port::SerialPortService::BytesArrived, &loop, step, Qt::QueuedConnection);
    QTimer::singleShot(0, &loop, step);
    QTimer deadline;  // only stops a run that would hang
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
      ADD_FAILURE() << "the run did not end";
      loop.quit();
    });
    deadline.start(120'000);
    loop.exec();
  }

  // The simulator's account: lines of the wire log by tag.
  int Logged(const char* tag) {
    while (const auto line = sim->Next([](const Tests::Support::LogLine&) { return true; }, 200ms)) {
      ++tags[line->tag];
      if (line->tag == "EARLY") earlyUs.push_back(static_cast<int64_t>(line->time * 1e6));
    }
    return tags[tag];
  }
  // Requests that came early on the wire while the relay kept time (a stall may
  // have held back the reply's last bytes, or the trailing byte, from the exchange).
  int EarlyOnTime() {
    Logged("EARLY");
    int n = 0;
    for (const int64_t at : earlyUs) n += relay.StalledWithin(at - 100'000, at) ? 0 : 1;
    return n;
  }

  Tests::Support::PtyPair pty;
  Tests::Support::RelayWatch relay;
  std::unique_ptr<Tests::Support::SimProcess> sim;
  std::unique_ptr<Port::SerialPortService> port;
  Modbus::ExchangeState state;
  Tests::Fakes::FakeMainWindow window;
  Modbus::Variant variant = Modbus::kFullVariant;
  EEPROM::ParamTable params{{1, 1, 10}};
  Tally tally;
  std::map<std::string, int> tags;
  std::vector<int64_t> earlyUs;
};

TEST_P(LineReplies, EveryReplyIsJudgedForItsOwnRequestOnly) {
  const LineCase& c = GetParam();
  Start(c);
  Run(30);
  const int late = Logged("LATE");
  const int tx = tags["TX"];
  const std::string name = c.name;
  EXPECT_EQ(tally.otherFailures, 0) << "a reply judged with a wrong checksum or shape";
  EXPECT_EQ(tally.good + tally.noAnswer, tally.requests);
  if (name == "late_one_in_ten") {
    // Each late reply is named late, once, with its delay; every other is good
    // (one in seven, so that the run never ends on a late one).
    EXPECT_GE(late, 2);
    EXPECT_EQ(tally.late, late);
    EXPECT_EQ(tally.noAnswer, late);
    EXPECT_EQ(tally.foreign, 0);
    for (const int64_t d : tally.lateDelaysUs) EXPECT_GT(d, 100'000);
  } else if (name == "always_too_late") {
    EXPECT_EQ(tally.good, 0) << "a reply to another request was taken";
    EXPECT_EQ(tally.noAnswer, tally.requests);
    EXPECT_GE(tally.late + tally.foreign, tx - 1) << "late replies went uncounted";
  } else if (name == "echo_slow_controller") {
    EXPECT_EQ(tally.good, tally.requests);
    EXPECT_TRUE(state.Watch.echoes);
  } else if (name == "second_unit") {
    // The second unit's frame holds the four-wire line while the next reply waits
    // behind it in the simulator, so a reply may now and then miss its time; none
    // is ever taken from the wrong unit or request, and every double answer counts.
    EXPECT_GE(tally.good, tally.requests - 3);
    EXPECT_GE(tally.foreign + tally.trailing, Logged("SECOND") - 1) << "a double answer went uncounted";
  } else if (name == "byte_after_every_reply") {
    // The byte stuck to each reply never makes it a bad one (otherFailures above);
    // each is counted once the line is quiet, the last one's after the run.
    EXPECT_GE(tally.good, tally.requests - 1);
    EXPECT_GE(tally.trailing, Logged("TRAIL") - 3);
  }
  EXPECT_EQ(EarlyOnTime(), 0) << "a request did not leave the line its silence after a reply";
}

INSTANTIATE_TEST_SUITE_P(
    Line, LineReplies,
    ::testing::Values(LineCase{"late_one_in_ten", {"--turnaround", "5", "--late-every", "7", "--late-ms", "116"}, 100},
                      LineCase{"always_too_late", {"--turnaround", "200"}, 150},
                      LineCase{"echo_slow_controller", {"--echo", "--turnaround", "30"}, 100},
                      LineCase{"second_unit", {"--turnaround", "5", "--second-unit", "10"}, 100},
                      LineCase{"byte_after_every_reply", {"--turnaround", "5", "--trailing-byte"}, 100}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
