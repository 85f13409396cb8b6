// The gaps the simulator and the program promise on the line, measured on the
// simulator's own timestamps (the times it acted on), never on the test's clock.
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/programs/program_run.h"
#include "tests/support/frame_crc.h"
#include "tests/support/hex.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sim_harness.h"
#include "tests/support/unhurried.h"

namespace {

using namespace Tests::Support;
using Tests::Support::Hex;
using Tests::Support::ToHex;
using Tests::Support::WithCrc;

class SimTiming : public ::testing::Test {
 protected:
  void Start(std::vector<std::string> options) {
    ASSERT_TRUE(pty.Ok());
    options.push_back(pty.Sim());
    sim = std::make_unique<SimProcess>(options);
    ASSERT_TRUE(sim->Next("INFO", 10000ms).has_value());
    master = std::make_unique<RawMaster>(pty.Master());
    ASSERT_TRUE(master->Ok());
  }

  Tests::Support::PtyPair pty;
  std::unique_ptr<SimProcess> sim;
  std::unique_ptr<RawMaster> master;
};

TEST_F(SimTiming, SplitKeepsItsGapBetweenTheHalves) {
  Start({"--split", "80"});
  for (int i = 0; i < 3; ++i) {
    master->Send(WithCrc(Hex("01 03 00 C8 00 08")));
    const auto part1 = sim->Next("TX", 10000ms);
    const auto part2 = sim->Next("TX", 10000ms);
    ASSERT_TRUE(part1 && part2);
    // Microsecond stamps, each cut to the microsecond below.
    EXPECT_GE(part2->time - part1->time, 0.080 - 2e-6);
    master->Receive(2000ms);
  }
}

TEST_F(SimTiming, DelayCountsFromTheRequest) {
  Start({"--delay", "150"});
  master->Send(WithCrc(Hex("01 03 00 CA 00 01")));
  const auto rx = sim->Next("RX", 10000ms);
  const auto tx = sim->Next("TX", 10000ms);
  ASSERT_TRUE(rx && tx);
  EXPECT_GE(tx->time - rx->time, 0.150 - 2e-6);
}

// The program frozen a dozen times, as a busy machine does, right after a request
// went out, for shorter or longer than its reply takes: the ticks it missed must
// not go out in a bunch when it runs again. Against a line that gives every byte
// its time, a request sent while a reply is still arriving shows as a COLLISION;
// every request is answered whole before the next, and the exchange keeps its
// order. The spacing of the frames is measured by bench/stall_gaps.sh.
TEST(ProgramTiming, StepsNeverBunchAfterAStall) {
  Tests::Support::PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  SimProcess sim({"--settings", "9600,n,8,2", "--pace", "--turnaround", "20", pty.Sim()});
  ASSERT_TRUE(sim.Next("INFO", 10000ms).has_value());
  Tests::Support::Unhurried(pty.SocatPid());
  Tests::Support::Unhurried(sim.Pid());
  // Replies get 300 ms (the window's default is 30): a loaded machine's
  // pseudo-terminals may take tens of ms to pass a byte on.
  Tests::Programs::ProgramRun run(VTK_RAVU_PATH,
                                  "[PC config]\nCOM=1\nCOMSettings=9600,n,8,2\nReplyTimeoutMs=300\n"
                                  "[Ports]\nCOM1=" +
                                      pty.Master() + "\n");
  run.Start({{"VTK_QUIT_AFTER_MS", "600000"}});

  // Every line of the log, taken as it comes; after every third request heard,
  // the program is frozen for 0..120 ms; then eight more requests.
  std::vector<LogLine> lines;
  std::mt19937 random(7);
  int requests = 0;
  int stalls = 0;
  while (stalls < 12 || requests < 36 + 8) {
    const auto line = sim.Next([](const LogLine&) { return true; }, 30000ms);
    ASSERT_TRUE(line.has_value()) << "the program stopped sending after " << requests << " requests";
    lines.push_back(*line);
    if (!IsRequest(*line) || ++requests % 3 != 0 || stalls >= 12) continue;
    kill(run.Pid(), SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 121));
    kill(run.Pid(), SIGCONT);
    ++stalls;
  }
  run.Stop();

  std::string last;  // RX or TX, whichever came last
  std::vector<std::string> distinct;
  for (const LogLine& line : lines) {
    EXPECT_NE(line.tag, "COLLISION") << line.rest;
    EXPECT_NE(line.tag, "BAD") << "frames run together: " << line.rest;
    if (line.tag != "RX" && line.tag != "TX") continue;
    EXPECT_NE(line.tag, last) << "two " << line.tag << " in a row: " << line.rest;
    last = line.tag;
    if (line.tag == "RX" && (distinct.empty() || distinct.back() != line.rest)) distinct.push_back(line.rest);
  }
  // Poll, write 1, poll, write 2, ... after the start-up read; none skipped.
  for (size_t k = 2; k < distinct.size(); k += 2) {
    const int n = static_cast<int>(k / 2);
    EXPECT_EQ(distinct[k],
              ToHex(WithCrc({0x01, 0x06, 0x00, 0xCB, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)})));
  }
}

}  // namespace
