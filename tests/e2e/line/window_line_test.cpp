// The window on a line that gives every byte its time: vtk_sim --pace at the speed
// the window set, late, behind an echoing adapter, or silent. The window runs on
// its own 50 ms timer; the test waits for what the simulator logs (the replies it
// sent, a request it heard, a COLLISION when a request cut into a reply) and judges
// from the window's status line, its failure counter and the wire.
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

  // Takes the simulator's log lines that have come, counting replies, requests and collisions.
  void TakeLog() {
    while (const auto line = sim->Next([](const Tests::Support::LogLine&) { return true; }, 1ms)) {
      if (line->tag == "TX") ++replies;
      if (Tests::Support::IsRequest(*line)) requests.push_back(line->rest);
      if (line->tag == "COLLISION") ++collisions;
    }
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

  // Once the link is up, `n` replies in a row are all taken good, and no request
  // ever went into a reply.
  void ExpectAGoodLink(int n) {
    ASSERT_TRUE(Tests::Support::WaitUntil(
        [&] {
          TakeLog();
          return Status() == Modbus::kTextLinkUp;
        },
        120000))
        << Status();
    const int64_t failures = Failures();
    ASSERT_TRUE(RunReplies(n));
    EXPECT_EQ(Failures(), failures) << "a good reply was taken for a failure";
    EXPECT_EQ(Status(), Modbus::kTextLinkUp);
    EXPECT_EQ(collisions, 0) << "a request was sent into a reply";
  }

  Tests::Support::PtyPair pty;
  std::unique_ptr<Tests::Support::SimProcess> sim;
  QTemporaryDir folder;
  Tests::Fakes::ScriptedMessageBoxes boxes;
  std::unique_ptr<Port::SerialPortService> port;
  std::unique_ptr<Gui::frm_main> window;
  int replies = 0;
  int collisions = 0;
  std::vector<std::string> requests;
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
// tick: the operator skips what needs him; every step the line carries passes.
TEST_F(WindowOnALine, TheWindowsCheckPassesAGoodControllerAt2400) {
  Start("2400,n,8,2", {"--turnaround", "5"});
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
  for (const Check::StepResult& step : check->Record()->steps) {
    SCOPED_TRACE(std::string(Check::StepName(step.id)) + ": " + step.note + " (" + Check::MeasuresText(step) + ")");
    if (step.id == Check::StepId::Link || step.id == Check::StepId::Versions || step.id == Check::StepId::Outputs ||
        step.id == Check::StepId::Memory) {
      EXPECT_EQ(step.verdict, Check::Verdict::Passed);
    }
  }
  EXPECT_EQ(collisions, 0) << "a request was sent into a reply";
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
  const int64_t failures = Failures();
  const int64_t foreign = Access::Exchange(*window).Strays.foreign;
  ASSERT_TRUE(RunReplies(20));
  EXPECT_EQ(Failures(), failures) << "a reply still missed the learned timeout";
  EXPECT_EQ(Access::Exchange(*window).Strays.foreign, foreign) << "a reply taken for another request's";
  EXPECT_EQ(Status().rfind(Modbus::kTextLinkUp, 0), 0u) << Status();
  EXPECT_NE(Status().find(learned), std::string::npos) << Status();
  EXPECT_EQ(collisions, 0);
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
