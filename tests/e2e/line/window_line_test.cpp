// The window on a line that gives every byte its time: vtk_sim --pace at the speed
// the window set, late, behind an echoing adapter, or silent. The window runs on
// its own 50 ms timer; the test waits for what the simulator logs (the replies it
// sent, a request it heard, a COLLISION when a request cut into a reply) and judges
// from the window's status line, its failure counter and the wire. The wire is
// a relay of pseudo-terminals, which a loaded machine now and then holds up: a
// failure is the window's unless a watch beside the line saw the relay stall
// during that exchange (tests/support/relay_watch.h).
#include <gtest/gtest.h>

#include <sched.h>
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "check/check_record.h"
#include "exchange/status_texts.h"
#include "port/config_port_device_map.h"
#include "port/serial_port_service.h"
#include "tests/fakes/scripted_message_boxes.h"
#include "tests/support/pty_pair.h"
#include "tests/support/relay_watch.h"
#include "tests/support/sim_harness.h"
#include "tests/support/wait_until.h"
#include "ui/analog_panel.h"
#include "ui/check/check_window.h"
#include "ui/frm_main.h"
#include "ui/frm_main_test_access.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Access = Gui::frm_main::TestAccess;

class WindowOnALine : public ::testing::Test {
 protected:
  // vtk_sim paced at `settings` with `simArgs`, and the full program's window
  // loaded from a file naming that line (and `extraIni` lines of [PC config]).
  void Start(const std::string& settings, std::vector<std::string> simArgs, const std::string& extraIni = "") {
    ASSERT_TRUE(pty.Ok());
    ASSERT_TRUE(relay.Ok());
    characterUs = 11'000'000 / std::stoi(settings);  // 8 data bits, 2 stop bits
    std::vector<std::string> args{"--settings", settings, "--pace"};
    args.insert(args.end(), simArgs.begin(), simArgs.end());
    args.push_back(pty.Sim());
    sim = std::make_unique<Tests::Support::SimProcess>(args);
    ASSERT_TRUE(sim->Next("INFO", 10s).has_value());
    // The controller and the wire out of the machine's load where the system allows
    // it, so that a reply is never late for a reason of the test's own: a real
    // controller is not shared with the tests' other processes.
    const sched_param realTime{10};
    for (const pid_t pid : {sim->Pid(), pty.SocatPid()}) (void)sched_setscheduler(pid, SCHED_FIFO, &realTime);
    ASSERT_TRUE(folder.isValid());
    const fs::path dir(folder.path().toStdU16String());
    std::ofstream(dir / fs::path(u8"тп.ini"), std::ios::binary)
        << "[PC config]\nCOM=1\nCOMSettings=" << settings << "\n"
        << extraIni << "[Ports]\nCOM1=" << pty.Master() << "\n";
    port = std::make_unique<Port::SerialPortService>(Port::ConfigPortDeviceMap(dir));
    window = std::make_unique<Gui::frm_main>(Modbus::kFullVariant, *port, boxes, dir, &Gui::MakeAnalogPanel);
    ASSERT_TRUE(window->Load());
  }
  void TearDown() override {
    window.reset();
    port.reset();
    QApplication::processEvents();
  }

  // Takes the simulator's log lines that have come, counting replies, requests and
  // collisions, and notes when the window counted a failure or a foreign frame.
  void TakeLog() {
    while (const auto line = sim->Next([](const Tests::Support::LogLine&) { return true; }, 1ms)) {
      const auto atUs = static_cast<int64_t>(line->time * 1e6);
      if (line->tag == "TX") {
        ++replies;
        replyTimesUs.push_back(atUs);
      }
      if (Tests::Support::IsRequest(*line)) requests.push_back(line->rest);
      if (line->tag == "COLLISION") {
        ++collisions;
        collisionTimesUs.push_back(atUs);
      }
    }
    const int64_t now = Tests::Support::RelayWatch::NowUs();
    for (; failuresSeen < Failures(); ++failuresSeen) failureTimesUs.push_back(now);
    for (; foreignSeen < Access::Exchange(*window).Strays.foreign; ++foreignSeen) foreignTimesUs.push_back(now);
  }
  // One exchange at the line's speed, and the window's tick on each side of it: a
  // stall in that time can have cost the exchange its reply.
  int64_t ExchangeSpanUs() const { return 150'000 + 40 * characterUs; }
  // Events (noted by time) after `from` that no stall of the relay explains.
  int Unexplained(const std::vector<int64_t>& timesUs, size_t from) const {
    int n = 0;
    for (size_t i = from; i < timesUs.size(); ++i)
      n += relay.StalledWithin(timesUs[i] - ExchangeSpanUs(), timesUs[i] + 2'000) ? 0 : 1;
    return n;
  }
  // Replies after `from` that the relay carried on time (none of it stalled around them).
  int OnTimeReplies(size_t from) const {
    const int64_t settled = Tests::Support::RelayWatch::NowUs() - ExchangeSpanUs();
    int n = 0;
    for (size_t i = from; i < replyTimesUs.size(); ++i)
      n += replyTimesUs[i] < settled &&
           !relay.StalledWithin(replyTimesUs[i] - ExchangeSpanUs(), replyTimesUs[i] + ExchangeSpanUs());
    return n;
  }
  // Lets the window run until the simulator has sent `n` more replies.
  bool RunReplies(int n) {
    const int until = replies + n;
    return Tests::Support::WaitUntil(
        [&] {
          TakeLog();
          return replies >= until;
        },
        120000);
  }
  std::string Status() const { return window->StatusText(); }
  int64_t Failures() const { return Access::Exchange(*window).ExchangeErrors.value_or(0); }

  // The link-up text, with the note of a learned timeout beside it where a stall's
  // late replies taught the window to wait longer.
  bool LinkUp() {
    return Tests::Support::WaitUntil(
        [&] {
          TakeLog();
          return Status().rfind(Modbus::kTextLinkUp, 0) == 0;
        },
        120000);
  }

  // Once the link is up, until `n` replies came over a relay that kept time: every
  // reply is taken good, and no request ever went into a reply, but where the relay
  // stalled (the wire itself was off: a request heard late, a reply passed on late).
  void ExpectAGoodLink(int n) {
    ASSERT_TRUE(LinkUp()) << Status();
    const size_t failuresFrom = failureTimesUs.size();
    const size_t repliesFrom = replyTimesUs.size();
    while (OnTimeReplies(repliesFrom) < n) {
      ASSERT_LT(replyTimesUs.size() - repliesFrom, static_cast<size_t>(40 * n))
          << "the relay never kept time for " << n << " replies (" << relay.Stalls() << " stalls)";
      ASSERT_TRUE(RunReplies(1));
    }
    EXPECT_EQ(Unexplained(failureTimesUs, failuresFrom), 0) << "a good reply was taken for a failure";
    EXPECT_EQ(Unexplained(collisionTimesUs, 0), 0) << "a request was sent into a reply";
    EXPECT_TRUE(LinkUp()) << Status();
  }

  Tests::Support::PtyPair pty;
  Tests::Support::RelayWatch relay;
  int64_t characterUs = 0;
  std::unique_ptr<Tests::Support::SimProcess> sim;
  QTemporaryDir folder;
  Tests::Fakes::ScriptedMessageBoxes boxes;
  std::unique_ptr<Port::SerialPortService> port;
  std::unique_ptr<Gui::frm_main> window;
  int replies = 0;
  int collisions = 0;
  std::vector<std::string> requests;
  // When (CLOCK_MONOTONIC, us) the simulator sent each reply and logged a collision,
  // and when the test saw the window count a failure or a foreign frame.
  std::vector<int64_t> replyTimesUs, collisionTimesUs, failureTimesUs, foreignTimesUs;
  int64_t failuresSeen = 0, foreignSeen = 0;
};

// Every speed of the port dialog, a controller answering 5 ms after the request: at
// 4800 and below a status reply takes longer than the 50 ms tick and arrives across it.
class EverySpeed : public WindowOnALine, public ::testing::WithParamInterface<const char*> {};

TEST_P(EverySpeed, AGoodControllerKeepsTheLinkUpAndIsNeverTalkedOver) {
  Start(GetParam(), {"--turnaround", "5"});
  ExpectAGoodLink(8);
}

INSTANTIATE_TEST_SUITE_P(PortDialogSpeeds, EverySpeed,
                         ::testing::Values("1200,n,8,2", "2400,n,8,2", "4800,n,8,2", "9600,n,8,2", "19200,n,8,2",
                                           "38400,n,8,2", "57600,n,8,2", "115200,n,8,2"),
                         [](const auto& info) {
                           return std::string(info.param).substr(0, std::string(info.param).find(','));
                         });

// The window's check on a slow line, where every status reply arrives across the
// tick: the operator skips what needs him; every step the line carries passes. A
// step fails only for the link, and only where the relay stalled: then every failure
// the window counted but one (the link step's norm is 1 %) came with a stall.
TEST_F(WindowOnALine, TheWindowsCheckPassesAGoodControllerAt2400) {
  Start("2400,n,8,2", {"--turnaround", "5"});
  TakeLog();
  const size_t failuresFrom = failureTimesUs.size();
  window->mnu_check_Click();
  Gui::CheckWindow* check = window->ControllerCheck();
  ASSERT_NE(check, nullptr);
  check->cmd_start_Click();
  ASSERT_TRUE(Tests::Support::WaitUntil(
      [&] {
        TakeLog();
        if (check->cmd_skip->isVisible() && check->cmd_skip->isEnabled()) check->cmd_skip_Click();
        return !check->Busy() && check->Record().has_value();
      },
      240000));
  const int unexplained = Unexplained(failureTimesUs, failuresFrom);
  const bool wireOff = failureTimesUs.size() > failuresFrom + static_cast<size_t>(unexplained);
  for (const Check::StepResult& step : check->Record()->steps) {
    SCOPED_TRACE(std::string(Check::StepName(step.id)) + ": " + step.note + " (" + Check::MeasuresText(step) + ")");
    if (step.id == Check::StepId::Link || step.id == Check::StepId::Versions || step.id == Check::StepId::Outputs ||
        step.id == Check::StepId::Memory) {
      if (step.verdict == Check::Verdict::Passed) continue;
      EXPECT_TRUE(wireOff) << "a good controller failed with the relay on time";
      EXPECT_LE(unexplained, 1) << "failures the relay does not explain";
      if (step.id != Check::StepId::Link) {
        EXPECT_NE(step.note.find("нет связи"), std::string::npos);
      }
    }
  }
  EXPECT_EQ(Unexplained(collisionTimesUs, 0), 0) << "a request was sent into a reply";
}

TEST_F(WindowOnALine, AnEchoingAdapterIsRecognisedAndTheLinkStaysUp) {
  Start("9600,n,8,2", {"--turnaround", "5", "--echo"});
  ExpectAGoodLink(10);
  EXPECT_TRUE(Access::Exchange(*window).Watch.echoes);
}

// 40 ms late is more than the window's default reply timeout allows at the 50 ms
// tick; "ReplyTimeoutMs" in the file lets the window wait for it.
TEST_F(WindowOnALine, ASlowControllerIsWaitedForWhenTheFileAllowsIt) {
  Start("9600,n,8,2", {"--turnaround", "40"}, "ReplyTimeoutMs=80\n");
  ExpectAGoodLink(10);
}

// 40 ms late with the default timeout: the window sees replies come after their
// timeout (never taking one for the next request's), learns to wait longer, says
// so in the status line, and from then on every reply is taken good.
TEST_F(WindowOnALine, ASlowControllerIsLearnedAndNamedInTheStatusLine) {
  Start("9600,n,8,2", {"--turnaround", "40", "--four-wire"});
  const std::string learned = "ожидание ответа увеличено до";
  ASSERT_TRUE(Tests::Support::WaitUntil(
      [&] {
        TakeLog();
        return Status().find(learned) != std::string::npos;
      },
      60000))
      << Status();
  EXPECT_NE(Status().find("контроллер отвечает через ~4"), std::string::npos) << Status();
  ASSERT_TRUE(RunReplies(2));  // the request on the line when it was learned
  const size_t failuresFrom = failureTimesUs.size();
  const size_t foreignFrom = foreignTimesUs.size();
  ASSERT_TRUE(RunReplies(20));
  EXPECT_EQ(Unexplained(failureTimesUs, failuresFrom), 0) << "a reply still missed the learned timeout";
  EXPECT_EQ(Unexplained(foreignTimesUs, foreignFrom), 0) << "a reply taken for another request's";
  ASSERT_TRUE(Tests::Support::WaitUntil(
      [&] {
        TakeLog();
        return Status().rfind(Modbus::kTextLinkUp, 0) == 0;
      },
      60000))
      << Status();
  EXPECT_NE(Status().find(learned), std::string::npos) << Status();
  EXPECT_EQ(Unexplained(collisionTimesUs, 0), 0);
  // The menu bar shows the learned timeout, the one the exchange waits.
  const int64_t waitedMs = Access::Exchange(*window).Pace.replyTimeoutUs / 1000;
  EXPECT_NE(Status().find(learned + " " + std::to_string(waitedMs) + " мс"), std::string::npos) << Status();
  const QAction* shown = Access::Control<QAction>(*window, "mnu_reply_timeout");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->text().toStdString(), "Тайм-аут: " + std::to_string(waitedMs) + " мс");
}

TEST_F(WindowOnALine, ASilentControllerIsReportedAndAskedAgain) {
  Start("9600,n,8,2", {"--silence"});
  ASSERT_TRUE(Tests::Support::WaitUntil(
      [&] {
        TakeLog();
        return requests.size() >= 4;
      },
      60000));
  EXPECT_EQ(Status(), Modbus::kTextNoAnswer);
  // The start-up read, asked again and again: a silent controller holds the head.
  EXPECT_EQ(requests[1], requests[0]);
  EXPECT_EQ(requests[3], requests[0]);
  EXPECT_EQ(collisions, 0);
}

}  // namespace
