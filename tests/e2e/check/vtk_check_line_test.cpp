// vtk_check on a line that behaves as one: vtk_sim gives every byte its time and
// logs a COLLISION when the master talks over its reply. The check is found at the
// controller's own speed and runs there, and a check frozen now and then by the
// machine never sends while a reply is on the line.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/check/speed_wire.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sim_harness.h"
#include "tests/support/unhurried.h"

namespace {

using namespace std::chrono_literals;
using Tests::Support::LogLine;
using Tests::Support::SimProcess;
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// vtk_check in a folder of its own, its standard output and error kept in files.
class CheckRun {
 public:
  explicit CheckRun(std::vector<std::string> args) {
    char dirTemplate[] = "/tmp/vtk_check_line.XXXXXX";
    if (::mkdtemp(dirTemplate) == nullptr) return;
    dir_ = dirTemplate;
    Tests::Support::ChildProcess::Launch launch;
    // The shell only sends standard error to its file, then becomes vtk_check.
    launch.argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >out.txt 2>err.txt", VTK_CHECK_PATH, "--report", "report"};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.workDir = dir_.string();
    launch.keepStderr = true;
    child_ = std::make_unique<Tests::Support::ChildProcess>(launch);
  }
  ~CheckRun() {
    child_.reset();
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  pid_t Pid() const { return child_->Pid(); }
  int Wait() { return child_->Wait(std::chrono::minutes(3)); }
  std::string Out() const { return ReadFile(dir_ / "out.txt"); }
  std::string Err() const { return ReadFile(dir_ / "err.txt"); }
  fs::path Report() const { return dir_ / "report"; }
  std::string Said() const { return "--- stdout\n" + Out() + "--- stderr\n" + Err(); }

 private:
  fs::path dir_;
  std::unique_ptr<Tests::Support::ChildProcess> child_;
};

// The register's row (the one after the header) as a field for each heading.
std::string RegisterField(const fs::path& report, const std::string& heading) {
  std::ifstream in(report / "журнал проверок.csv", std::ios::binary);
  std::string head, row;
  std::getline(in, head);
  std::getline(in, row);
  auto split = [](const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream s(line);
    std::string f;
    while (std::getline(s, f, ';')) fields.push_back(f);
    return fields;
  };
  const auto names = split(head);
  const auto values = split(row);
  for (size_t i = 0; i < names.size() && i < values.size(); ++i)
    if (names[i].find(heading) != std::string::npos) return values[i];
  return "(no field " + heading + ")";
}

// The record's PDF as text (pdftotext), or empty.
std::string PdfText(const fs::path& report) {
  for (const auto& entry : fs::directory_iterator(report)) {
    if (entry.path().extension() != ".pdf") continue;
    const fs::path text = report / "record.txt";
    const std::string command = "pdftotext -layout '" + entry.path().string() + "' '" + text.string() + "'";
    if (std::system(command.c_str()) == 0) return ReadFile(text);
  }
  return {};
}

constexpr const char* kMarker = "01 03 00 C8 00 08 C5 F2";

// Every line of the simulator's log until the frame of the test's own (sent by
// `send`) comes back from it: all that vtk_check sent is in by then.
std::vector<LogLine> LogUpTo(SimProcess& sim, const std::function<void(const Tests::Support::Bytes&)>& send) {
  send({0x01, 0x03, 0x00, 0xC8, 0x00, 0x08, 0xC5, 0xF2});
  std::vector<LogLine> lines;
  while (auto line = sim.Next([](const LogLine&) { return true; }, 30s)) {
    if (line->tag == "RX" && line->rest == kMarker) return lines;
    lines.push_back(*line);
  }
  ADD_FAILURE() << "the test's own frame never reached the simulator";
  return lines;
}

// The controller answers only at 9600; vtk_check is told 115200 and asked to find
// it. Found there, the check runs at 9600: the record and the register say so, and
// the line's timing is 9600's (at 115200's a reply would be judged long before its
// last byte arrived, and the check would fail).
TEST(CheckOnTheLine, RunsAtTheSpeedTheSearchFoundNotTheOneGiven) {
  Tests::Checks::SpeedWire wire;
  ASSERT_EQ(wire.Error(), "");
  SimProcess sim({"--settings", "9600,n,8,2", "--pace", "--address", "9", wire.ControllerEnd()});
  ASSERT_TRUE(sim.Next("INFO", 10s).has_value());
  Tests::Support::Unhurried(sim.Pid());

  // Replies get 200 ms: a loaded machine's pseudo-terminals may take tens of ms to
  // pass a byte on, and a probe's reply missed would leave the controller unfound.
  // A reply whose bytes a loaded machine hands over unevenly may still be judged
  // short now and then; at 115200's timing nearly every third one would be.
  char dirTemplate[] = "/tmp/vtk_check_speed.XXXXXX";
  ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
  const fs::path recipe = fs::path(dirTemplate) / "recipe.ini";
  std::ofstream(recipe) << "[Check]\nMaxErrorPercent=10\n";
  CheckRun check({"--port", wire.ProgramEnd(), "--settings", "115200,n,8,2", "--find", "--serial", "SN-4",
                  "--reply-timeout", "200", "--recipe", recipe.string()});
  const int exitCode = check.Wait();
  fs::remove_all(dirTemplate);
  ASSERT_EQ(exitCode, 0) << check.Said();
  EXPECT_NE(check.Err().find("Найден контроллер: адрес 9, 9600,n,8,2"), std::string::npos) << check.Said();
  EXPECT_EQ(RegisterField(check.Report(), "Параметры"), "9600,n,8,2");
  EXPECT_EQ(RegisterField(check.Report(), "Адрес"), "9");
  const std::string pdf = PdfText(check.Report());
  EXPECT_NE(pdf.find("9600,n,8,2"), std::string::npos) << pdf;
  EXPECT_EQ(pdf.find("115200"), std::string::npos) << pdf;

  // What the controller heard: nothing talked over a reply, and every frame of
  // the check (after the search's) came at its speed, whole.
  const auto lines = LogUpTo(sim, [&](const Tests::Support::Bytes& frame) { wire.SendToController(frame); });
  bool checking = false;
  for (const LogLine& line : lines) {
    EXPECT_NE(line.tag, "COLLISION") << line.rest;
    checking = checking || (line.tag == "RX" && line.rest.rfind("09 03 00 C8", 0) == 0);
    if (checking) {
      EXPECT_NE(line.tag, "BAD") << "a frame of the check garbled: " << line.rest;
    }
  }
  EXPECT_TRUE(checking) << "no status poll of the check reached the controller";
}

// vtk_check frozen (SIGSTOP) right after a request was heard, for 0..300 ms, ten
// times: when it runs again, it reads the reply that came meanwhile to its end and
// keeps the line's silence before the next request. At 1200 baud a status reply
// takes 193 ms from 37 ms after the request, so many stalls end while it is still
// arriving, some of them after the reply timeout (200 ms from the request's last
// byte) has passed; the timeout leaves a loaded machine's pseudo-terminals ample
// time to pass the first byte on. The simulator's log holds no collision, every request is answered
// whole before the next is heard, and no poll failed.
TEST(CheckOnTheLine, StepsNeverBunchAfterAStallNorTalkOverAReply) {
  Tests::Support::PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  SimProcess sim({"--settings", "1200,n,8,2", "--pace", "--turnaround", "5", pty.Sim()});
  ASSERT_TRUE(sim.Next("INFO", 10s).has_value());
  Tests::Support::Unhurried(pty.SocatPid());
  Tests::Support::Unhurried(sim.Pid());

  char dirTemplate[] = "/tmp/vtk_check_stall.XXXXXX";
  ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
  const fs::path recipe = fs::path(dirTemplate) / "recipe.ini";
  std::ofstream(recipe) << "[Check]\nExchanges=20\nReplyTimeoutMs=200\n";
  CheckRun check({"--port", pty.Master(), "--settings", "1200,n,8,2", "--recipe", recipe.string()});

  std::vector<LogLine> lines;
  std::mt19937 random(5);
  int requests = 0;
  for (int stalls = 0; stalls < 10;) {
    const auto line = sim.Next([](const LogLine&) { return true; }, 30s);
    ASSERT_TRUE(line.has_value()) << "the check stopped sending before its stalls\n" << check.Said();
    lines.push_back(*line);
    // Every fourth request heard: frozen for 0..300 ms from here.
    if (line->tag != "RX" || ++requests % 4 != 0) continue;
    ::kill(check.Pid(), SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 301));
    ::kill(check.Pid(), SIGCONT);
    ++stalls;
  }
  EXPECT_EQ(check.Wait(), 0) << check.Said();
  Tests::Support::RawMaster master(pty.Master());
  for (const LogLine& line : LogUpTo(sim, [&](const Tests::Support::Bytes& frame) { master.Send(frame); }))
    lines.push_back(line);
  fs::remove_all(dirTemplate);

  std::string last;  // the tag before, of RX and TX
  for (const LogLine& line : lines) {
    EXPECT_NE(line.tag, "COLLISION") << line.rest;
    EXPECT_NE(line.tag, "BAD") << "frames run together: " << line.rest;
    if (line.tag != "RX" && line.tag != "TX") continue;
    EXPECT_NE(line.tag, last) << "two " << line.tag << " in a row: " << line.rest;
    last = line.tag;
  }
  EXPECT_NE(check.Err().find("Связь: Годен"), std::string::npos) << check.Said();
  EXPECT_NE(check.Err().find("Нет ответа: 0; Ошибка КС: 0; Исключения: 0"), std::string::npos) << check.Said();
}

}  // namespace
