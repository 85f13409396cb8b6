// The two programs as a user runs them: a copy in a folder of its own next to its
// "тп.ini", whose [Ports] section maps COM1 to one end of a pseudo-terminal pair,
// with vtk_sim on the other end. Judged on the wire, from the simulator's log.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/e2e/sim/sim_harness.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A copy of a program in a temporary folder with the given configuration file,
// started offscreen with extra environment variables.
class ProgramRun {
 public:
  ProgramRun(const fs::path& program, const std::string& ini) {
    char dirTemplate[] = "/tmp/vtk_program_test.XXXXXX";
    if (mkdtemp(dirTemplate) == nullptr) return;
    dir_ = dirTemplate;
    exe_ = dir_ / program.filename();
    fs::copy_file(program, exe_);
    std::ofstream(dir_ / fs::path(u8"тп.ini"), std::ios::binary) << ini;
  }
  ~ProgramRun() {
    Stop();
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  const fs::path& Dir() const { return dir_; }

  void Start(const std::vector<std::pair<std::string, std::string>>& env) {
    pid_ = fork();
    if (pid_ == 0) {
      const int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, STDIN_FILENO);
      dup2(devnull, STDOUT_FILENO);
      dup2(devnull, STDERR_FILENO);
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
      // Started from elsewhere: the program finds its file by its own folder.
      if (chdir("/") != 0) _exit(126);
      execl(exe_.c_str(), exe_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  // The exit status, or -1 when the program is still running at the deadline.
  int Wait(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (Wait(2000ms) == -1) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

 private:
  fs::path dir_;
  fs::path exe_;
  pid_t pid_ = -1;
};

std::string Ini(const std::string& device, const std::string& settings) {
  return "[PC config]\nCOM=1\nCOMSettings=" + settings + "\n[Ports]\nCOM1=" + device + "\n";
}

std::string Frame(const std::string& body) { return simtest::hex(simtest::withCrc(simtest::hex(body))); }

std::string TransactionWrite(int n) {
  return simtest::hex(simtest::withCrc({0x01, 0x06, 0x00, 0xCB, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)}));
}

bool IsRequest(const simtest::LogLine& l) { return l.tag == "RX" || l.tag == "BAD"; }

struct Program {
  const char* name;
  const char* path;
  bool io;
  int pollRegisters;
};

// Shown by its name in test listings, which stay the same from build to build.
void PrintTo(const Program& c, std::ostream* os) { *os << c.name; }

class ProgramVsSim : public ::testing::TestWithParam<Program> {
 protected:
  void StartSim() {
    ASSERT_TRUE(pty.ok());
    std::vector<std::string> args{"--settings", "9600,n,8,2"};
    if (GetParam().io) args.push_back("--io");
    args.push_back(pty.sim());
    sim = std::make_unique<simtest::SimProcess>(args);
    ASSERT_TRUE(sim->next("INFO", 3000ms).has_value());
  }

  simtest::PtyPair pty;
  std::unique_ptr<simtest::SimProcess> sim;
};

TEST_P(ProgramVsSim, ReadsTheParameterFirstThenAlternatesPollAndTransactionWrites) {
  StartSim();
  ProgramRun run(GetParam().path, Ini(pty.master(), "9600,n,8,2"));
  run.Start({{"VTK_QUIT_AFTER_MS", "6000"}});

  const auto first = sim->next(IsRequest, 5000ms);
  ASSERT_TRUE(first.has_value()) << "no frame from the program";
  std::vector<simtest::LogLine> frames{*first};
  const auto until = Clock::now() + 1500ms;
  while (Clock::now() < until) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (auto l = sim->next(IsRequest, ms)) frames.push_back(*l);
  }
  run.Stop();

  EXPECT_EQ(frames.front().rest, "01 64 00 0A 01 C1 90");
  const std::string poll = Frame(GetParam().pollRegisters == 8 ? "01 03 00 C8 00 08" : "01 03 00 C8 00 06");
  // A repeat is a retry of the same frame; without them the wire reads
  // read, poll, write 1, poll, write 2, ...
  std::vector<std::string> distinct;
  int repeats = 0;
  for (const auto& f : frames) {
    EXPECT_EQ(f.tag, "RX") << f.rest;
    if (!distinct.empty() && distinct.back() == f.rest) {
      ++repeats;
      continue;
    }
    distinct.push_back(f.rest);
  }
  EXPECT_LE(repeats, 4);  // a reply late under load is retried, never skipped
  ASSERT_GE(distinct.size(), 5u);
  for (size_t k = 1; k < distinct.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(distinct[k], k % 2 == 1 ? poll : TransactionWrite(static_cast<int>(k / 2)));
  }
  // One frame per 50 ms tick: about 30 in 1.5 s. Ticks never come early; a
  // loaded machine may let some come late.
  const double span = frames.back().time - frames.front().time;
  const double perSecond = (static_cast<double>(frames.size()) - 1) / span;
  EXPECT_GE(frames.size(), 18u);
  EXPECT_LE(frames.size(), 33u);
  EXPECT_GE(perSecond, 13.0);
  EXPECT_LE(perSecond, 21.5);
}

struct Refusal {
  const char* name;
  bool portPresent;
  const char* settings;
};

INSTANTIATE_TEST_SUITE_P(BothPrograms, ProgramVsSim,
                         ::testing::Values(Program{"vtk_ravu_test", VTK_RAVU_PATH, false, 8},
                                           Program{"vtk_io_test", VTK_IO_PATH, true, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

// Cancel on the port-error message ends the program at once and nothing reaches
// the line, whether the port is missing or refuses the settings.
class CancelTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(CancelTest, CancelOnThePortErrorEndsTheProgramWithoutSendingAFrame) {
  simtest::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  simtest::SimProcess sim({"--settings", "9600,n,8,2", pty.sim()});
  ASSERT_TRUE(sim.next("INFO", 3000ms).has_value());

  const std::string device = GetParam().portPresent ? pty.master() : pty.master() + ".absent";
  ProgramRun run(VTK_RAVU_PATH, Ini(device, GetParam().settings));
  run.Start({{"VTK_AUTO_ANSWER", "cancel"}, {"VTK_QUIT_AFTER_MS", "6000"}});
  EXPECT_EQ(run.Wait(4000ms), 0) << "the program did not end at Cancel";
  EXPECT_FALSE(sim.next(IsRequest, 600ms).has_value());
}

INSTANTIATE_TEST_SUITE_P(PortErrors, CancelTest,
                         ::testing::Values(Refusal{"MissingPort", false, "9600,n,8,2"},
                                           Refusal{"RefusedSettings", true, "fast,n,8,2"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
