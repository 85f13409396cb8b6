// The two programs as a user runs them: a copy in a folder of its own next to its
// "тп.ini", whose [Ports] section maps COM1 to one end of a pseudo-terminal pair,
// with vtk_sim on the other end. Judged on the wire, from the simulator's log.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/e2e/programs/program_run.h"
#include "tests/e2e/sim/sim_harness.h"
#include "tests/support/frame_crc.h"
#include "tests/support/hex.h"
#include "tests/support/pty_pair.h"
#include "tests/support/unhurried.h"

namespace {

using namespace std::chrono_literals;
using programtest::Ini;
using programtest::ProgramRun;
using TestSupport::Hex;
using TestSupport::ToHex;
using TestSupport::WithCrc;

std::string Frame(const std::string& body) { return ToHex(WithCrc(Hex(body))); }

std::string TransactionWrite(int n) {
  return ToHex(WithCrc({0x01, 0x06, 0x00, 0xCB, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)}));
}

struct Program {
  const char* name;
  const char* path;
  bool io;
  int pollRegisters;
};

class ProgramVsSim : public ::testing::TestWithParam<Program> {
 protected:
  void StartSim() {
    ASSERT_TRUE(pty.Ok());
    std::vector<std::string> args{"--settings", "9600,n,8,2"};
    if (GetParam().io) args.push_back("--io");
    args.push_back(pty.Sim());
    sim = std::make_unique<simtest::SimProcess>(args);
    ASSERT_TRUE(sim->Next("INFO", 3000ms).has_value());
    TestSupport::Unhurried(pty.SocatPid());
    TestSupport::Unhurried(sim->Pid());
  }

  TestSupport::PtyPair pty;
  std::unique_ptr<simtest::SimProcess> sim;
};

TEST_P(ProgramVsSim, ReadsTheParameterFirstThenAlternatesPollAndTransactionWrites) {
  StartSim();
  ProgramRun run(GetParam().path, Ini(pty.Master(), "9600,n,8,2"));
  run.Start({{"VTK_QUIT_AFTER_MS", "60000"}});

  // The first frames the simulator hears, until nine distinct ones have come: a
  // loaded machine may make the program repeat a frame whose reply came late, and
  // may keep the simulator from reading one frame before the next is there (it
  // then hears them run together, as BAD, and answers neither).
  const std::string poll = Frame(GetParam().pollRegisters == 8 ? "01 03 00 C8 00 08" : "01 03 00 C8 00 06");
  std::vector<std::string> distinct;
  while (distinct.size() < 9) {
    const auto f = sim->Next("RX", 20000ms);
    ASSERT_TRUE(f.has_value()) << "no frame from the program after " << distinct.size();
    if (distinct.empty() || distinct.back() != f->rest) distinct.push_back(f->rest);
  }
  run.Stop();

  // Read, poll, write 1, poll, write 2, ...: a late reply is retried, never skipped.
  EXPECT_EQ(distinct.front(), "01 64 00 0A 01 C1 90");
  for (size_t k = 1; k < distinct.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(distinct[k], k % 2 == 1 ? poll : TransactionWrite(static_cast<int>(k / 2)));
  }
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

// Cancel on the port-error message ends the program at once and nothing reaches
// the line, whether the port is missing or refuses the settings.
class CancelTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(CancelTest, CancelOnThePortErrorEndsTheProgramWithoutSendingAFrame) {
  TestSupport::PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  simtest::SimProcess sim({"--settings", "9600,n,8,2", pty.Sim()});
  ASSERT_TRUE(sim.Next("INFO", 3000ms).has_value());

  const std::string device = GetParam().portPresent ? pty.Master() : pty.Master() + ".absent";
  ProgramRun run(VTK_RAVU_PATH, Ini(device, GetParam().settings));
  run.Start({{"VTK_AUTO_ANSWER", "cancel"}, {"VTK_QUIT_AFTER_MS", "6000"}});
  EXPECT_EQ(run.Wait(30000ms), 0) << "the program did not end at Cancel";
  // It has ended: whatever it sent is in the log by now.
  EXPECT_FALSE(sim.Next(simtest::IsRequest, 200ms).has_value());
}

INSTANTIATE_TEST_SUITE_P(PortErrors, CancelTest,
                         ::testing::Values(Refusal{"MissingPort", false, "9600,n,8,2"},
                                           Refusal{"RefusedSettings", true, "fast,n,8,2"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
