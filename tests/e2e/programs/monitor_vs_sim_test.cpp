// A program with its exchange monitor open, against vtk_sim misbehaving on
// purpose: the journal it saves at the end holds every frame the simulator saw,
// in the same order with the same bytes, and what came back is what the
// simulator sent.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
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
namespace fs = std::filesystem;

struct Program {
  const char* name;
  const char* path;
  bool io;
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

struct JournalLine {
  std::string direction;
  std::string hex;
  std::string meaning;
};

std::vector<JournalLine> ReadJournal(const fs::path& file) {
  std::vector<JournalLine> out;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream split(line);
    std::string field;
    while (std::getline(split, field, '\t')) fields.push_back(field);
    if (fields.size() >= 4) out.push_back({fields[1], fields[2], fields[3]});
  }
  return out;
}

class MonitorVsSim : public ::testing::TestWithParam<Program> {};

TEST_P(MonitorVsSim, TheSavedJournalHoldsEveryFrameOnTheLineInOrder) {
  TestSupport::PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  // Every 3rd reply corrupted, every 4th dropped: errors and repeats within the
  // first few exchanges, however slowly a loaded machine runs the program.
  std::vector<std::string> args{"--settings", "9600,n,8,2", "--corrupt", "3", "--drop", "4"};
  if (GetParam().io) args.push_back("--io");
  args.push_back(pty.Sim());
  simtest::SimProcess sim(args);
  ASSERT_TRUE(sim.Next("INFO", 3000ms).has_value());
  // The simulator counts the frames it hears to pick the replies it spoils: it
  // must hear each on its own.
  TestSupport::Unhurried(pty.SocatPid());
  TestSupport::Unhurried(sim.Pid());

  // The program runs until it ends by itself; a generous deadline, that only a
  // hung program reaches.
  programtest::ProgramRun run(GetParam().path, programtest::Ini(pty.Master(), "9600,n,8,2"));
  const fs::path journalFile = run.Dir() / "journal.txt";
  run.Start({{"VTK_OPEN_MONITOR", "1"}, {"VTK_JOURNAL_FILE", journalFile.string()}, {"VTK_QUIT_AFTER_MS", "3000"}});
  ASSERT_EQ(run.Wait(60000ms), 0);
  const std::vector<JournalLine> journal = ReadJournal(journalFile);

  std::vector<std::string> requests;
  std::string received;  // every reply byte the program took in, in order
  int noAnswers = 0;
  int mismatches = 0;
  for (const auto& l : journal) {
    if (l.direction == "запрос") {
      requests.push_back(l.hex);
    } else {
      if (!l.hex.empty()) received += (received.empty() ? "" : " ") + l.hex;
      noAnswers += l.meaning == "Нет ответа";
      mismatches += l.meaning == "Несовпадение КС";
    }
  }
  ASSERT_GE(requests.size(), 6u) << "too short a journal";
  EXPECT_GE(noAnswers, 1);
  EXPECT_GE(mismatches, 1);

  // Each request row is one whole frame: its checksum, by the simulator's code,
  // is right.
  std::string asked;  // every request byte the program wrote, in order
  for (const std::string& r : requests) {
    EXPECT_TRUE(TestSupport::CrcOk(TestSupport::Hex(r))) << r;
    asked += (asked.empty() ? "" : " ") + r;
  }

  // The simulator's log: what it heard (RX, or BAD for bytes it refused) until it
  // has heard as many bytes as the journal's requests hold, and every byte it
  // sent. The rows are compared as one stream, so that where the simulator's
  // reading cut the line does not matter, only what went over it.
  std::string heard;
  std::string sent;
  while (heard.size() < asked.size()) {
    const auto line = sim.Next(
        [](const simtest::LogLine& l) { return l.tag == "RX" || l.tag == "BAD" || l.tag == "TX" || l.tag == "NOISE"; },
        5000ms);
    if (!line) break;
    std::string& stream = line->tag == "RX" || line->tag == "BAD" ? heard : sent;
    stream += (stream.empty() ? "" : " ") + line->rest;
  }
  EXPECT_EQ(heard, asked);
  // The program stopped reading at its end: at most the last reply is missing.
  ASSERT_LE(received.size(), sent.size());
  EXPECT_EQ(sent.substr(0, received.size()), received);
  EXPECT_LE(sent.size() - received.size(), 3u * 21);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, MonitorVsSim,
                         ::testing::Values(Program{"vtk_ravu_test", VTK_RAVU_PATH, false},
                                           Program{"vtk_io_test", VTK_IO_PATH, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
