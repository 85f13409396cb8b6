// The gaps the simulator and the program promise on the line, measured on the
// simulator's own timestamps (the times it acted on), never on the test's clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/programs/program_run.h"
#include "tests/e2e/sim/sim_harness.h"
#include "tests/support/frame_crc.h"
#include "tests/support/hex.h"
#include "tests/support/pty_pair.h"
#include "tests/support/unhurried.h"

namespace {

using namespace simtest;
using TestSupport::Hex;
using TestSupport::ToHex;
using TestSupport::WithCrc;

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

  TestSupport::PtyPair pty;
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

// The program frozen a dozen times for 20-45 ms, as a busy machine does: the
// ticks it missed must not go out in a bunch when it runs again.
TEST(ProgramTiming, StepsNeverBunchAfterAStall) {
  TestSupport::PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  SimProcess sim({"--settings", "9600,n,8,2", pty.Sim()});
  ASSERT_TRUE(sim.Next("INFO", 10000ms).has_value());
  TestSupport::Unhurried(pty.SocatPid());
  TestSupport::Unhurried(sim.Pid());
  programtest::ProgramRun run(VTK_RAVU_PATH, programtest::Ini(pty.Master(), "9600,n,8,2"));
  run.Start({{"VTK_QUIT_AFTER_MS", "60000"}});
  const auto first = sim.Next(IsRequest, 20000ms);
  ASSERT_TRUE(first.has_value()) << "no frame from the program";

  std::mt19937 random(7);
  for (int i = 0; i < 12; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300 + random() % 200));
    kill(run.Pid(), SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 26));
    kill(run.Pid(), SIGCONT);
  }
  std::this_thread::sleep_for(300ms);
  run.Stop();

  std::vector<LogLine> frames{*first};
  while (auto f = sim.Next(IsRequest, 500ms)) frames.push_back(*f);
  ASSERT_GE(frames.size(), 20u);

  std::vector<double> gaps;
  std::vector<std::string> distinct;
  for (size_t k = 0; k < frames.size(); ++k) {
    EXPECT_EQ(frames[k].tag, "RX") << frames[k].rest;  // never two frames run together
    if (k > 0) gaps.push_back(frames[k].time - frames[k - 1].time);
    if (distinct.empty() || distinct.back() != frames[k].rest) distinct.push_back(frames[k].rest);
  }
  // Poll, write 1, poll, write 2, ... after the start-up read; none skipped.
  for (size_t k = 2; k < distinct.size(); k += 2) {
    const int n = static_cast<int>(k / 2);
    EXPECT_EQ(distinct[k],
              ToHex(WithCrc({0x01, 0x06, 0x00, 0xCB, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)})));
  }
  std::sort(gaps.begin(), gaps.end());
  const double median = gaps[gaps.size() / 2];
  RecordProperty("min_gap_ms", std::to_string(gaps.front() * 1000));
  RecordProperty("median_gap_ms", std::to_string(median * 1000));
  std::printf("gaps: min %.1f ms, median %.1f ms, max %.1f ms over %zu frames\n", gaps.front() * 1000, median * 1000,
              gaps.back() * 1000, frames.size());
  // Steps are at least 40 ms apart; the simulator's stamps may shift by a few ms.
  EXPECT_GE(gaps.front(), 0.025);
  // Ticks keep the timer's schedule: most frames still leave 50 ms apart.
  EXPECT_GE(median, 0.045);
  EXPECT_LE(median, 0.060);
}

}  // namespace
