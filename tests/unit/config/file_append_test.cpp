// Appending to a file that several programs append to at once (the register of
// checks): nothing lost or split however many write at the same moment, the head
// once, a link written through, a failed write taken back.
#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/file_append.h"
#include "config/file_error_text.h"
#include "tests/unit/config/temp_folder.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "tests/support/run_in_child.h"
#include "tests/unit/config/failing_flush.h"
#endif

namespace {

namespace fs = std::filesystem;
using Module2::AppendToFile;

constexpr const char* kHead = "\xEF\xBB\xBFwho;row\n";

std::string Row(int writer, int n) {
  // Long enough that a write split between writers would show.
  return "writer " + std::to_string(writer) + ";row " + std::to_string(n) + ";" + std::string(200, 'x') + "\n";
}

// Every line of the file after the head, which must come once, first.
std::vector<std::string> RowsAfterHead(const std::string& text) {
  std::vector<std::string> rows;
  EXPECT_EQ(text.rfind(kHead, 0), 0U) << "the file does not start with the head";
  std::istringstream in(text.substr(std::string(kHead).size()));
  for (std::string line; std::getline(in, line);) rows.push_back(line + "\n");
  return rows;
}

class FileAppend : public Tests::Config::TempFolderTest {
 protected:
  fs::path File() const { return Dir() / fs::path(u8"журнал проверок.csv"); }
};

TEST_F(FileAppend, TheHeadGoesOnlyIntoAnEmptyFileAndACutLineIsEndedFirst) {
  const struct {
    const char* name;
    const char* before;  // nullptr: no file
    std::string after;
  } cases[] = {
      {"no file", nullptr, std::string(kHead) + "a;1\n"},
      {"empty file", "", std::string(kHead) + "a;1\n"},
      {"rows", "h\nb;2\n", "h\nb;2\na;1\n"},
      {"last row cut short", "h\nb;", "h\nb;\na;1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(File());
    if (c.before) Put(File(), c.before);
    ASSERT_FALSE(AppendToFile(File(), kHead, "a;1\n"));
    EXPECT_EQ(Take(File()), c.after);
  }
}

// Each writer opens the file for itself, as separate programs do: threads here,
// processes below. Nothing is lost, nothing split, the head comes once.
TEST_F(FileAppend, ManyWritersAtOnceLoseNoLine) {
  constexpr int kWriters = 8;
  constexpr int kRows = 40;
  std::latch start(kWriters);
  std::vector<std::thread> writers;
  std::vector<std::error_code> errors(kWriters);
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      start.arrive_and_wait();
      for (int n = 0; n < kRows && !errors[static_cast<size_t>(w)]; ++n)
        errors[static_cast<size_t>(w)] = AppendToFile(File(), kHead, Row(w, n));
    });
  for (std::thread& t : writers) t.join();
  for (const std::error_code& e : errors) EXPECT_FALSE(e) << e.message();

  const std::vector<std::string> rows = RowsAfterHead(Take(File()));
  EXPECT_EQ(rows.size(), static_cast<size_t>(kWriters * kRows));
  std::set<std::string> wanted;
  for (int w = 0; w < kWriters; ++w)
    for (int n = 0; n < kRows; ++n) wanted.insert(Row(w, n));
  EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()), wanted);
}

// Writers meeting on a new file: under the lock only the first finds it empty, so
// the head is written once. Many short rounds, as the moment of meeting is brief.
TEST_F(FileAppend, WritersMeetingOnANewFileWriteTheHeadOnce) {
  constexpr int kWriters = 4;
  for (int round = 0; round < 100; ++round) {
    fs::remove(File());
    std::latch start(kWriters);
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
      writers.emplace_back([&, w] {
        start.arrive_and_wait();
        EXPECT_FALSE(AppendToFile(File(), kHead, Row(w, round)));
      });
    for (std::thread& t : writers) t.join();
    const std::vector<std::string> rows = RowsAfterHead(Take(File()));
    ASSERT_EQ(rows.size(), static_cast<size_t>(kWriters)) << "round " << round;
  }
}

#if !defined(_WIN32)
TEST_F(FileAppend, ManyProgramsAtOnceLoseNoLine) {
  constexpr int kWriters = 6;
  constexpr int kRows = 40;
  // The children wait on one pipe and all start when it closes.
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(gate[1]);
      char c;
      (void)::read(gate[0], &c, 1);
      for (int n = 0; n < kRows; ++n)
        if (AppendToFile(File(), kHead, Row(w, n))) ::_exit(1);
      ::_exit(0);
    }
    children.push_back(child);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::vector<std::string> rows = RowsAfterHead(Take(File()));
  EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()).size(), static_cast<size_t>(kWriters * kRows));
  EXPECT_EQ(rows.size(), static_cast<size_t>(kWriters * kRows));
}

// A register that is a link to a shared one stays a link, and the shared one grows.
TEST_F(FileAppend, ALinkIsWrittenThroughAndStaysALink) {
  fs::create_directory(Dir() / "shared");
  const fs::path shared = Dir() / "shared" / "register.csv";
  Put(shared, "head\nrow 1\n");
  fs::create_symlink(shared, File());
  ASSERT_FALSE(AppendToFile(File(), kHead, "row 2\n"));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(File())));
  EXPECT_EQ(Take(shared), "head\nrow 1\nrow 2\n");

  // A link whose shared file is not there yet: the file is made there.
  fs::remove(shared);
  ASSERT_FALSE(AppendToFile(File(), kHead, "row 1\n"));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(File())));
  EXPECT_EQ(Take(shared), std::string(kHead) + "row 1\n");
}

// The disk full half-way through the line (here a file-size limit): the part
// written is taken back, and the reason comes back to be shown.
TEST_F(FileAppend, ALineThatDoesNotFitIsTakenBack) {
  Put(File(), std::string(kHead) + "row 1\n");
  const std::string before = Take(File());
  const int result = Tests::Support::RunInChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{static_cast<rlim_t>(before.size() + 20), static_cast<rlim_t>(before.size() + 20)};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 100;
    const std::error_code error = AppendToFile(File(), kHead, Row(1, 2));
    return Module2::FileErrorText(error) == "файл больше допустимого размера" ? 0 : 1;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Take(File()), before);
}

// A row the disk did not confirm is no row: the flush fails, the row is taken back.
TEST_F(FileAppend, ARowNotFlushedToTheDiskIsTakenBack) {
  Put(File(), std::string(kHead) + "row 1\n");
  const std::string before = Take(File());
  const int refused = Tests::Config::RefusedFlushes();
  {
    const Tests::Config::FailingFlush failing;
    EXPECT_EQ(AppendToFile(File(), kHead, Row(1, 2)), std::make_error_code(std::errc::io_error));
  }
  EXPECT_GT(Tests::Config::RefusedFlushes(), refused);
  EXPECT_EQ(Take(File()), before);
}

// What is no file (a folder, a FIFO, a terminal behind a link) is refused, and not a
// byte goes into it: a FIFO's reader and a terminal's other end get nothing.
TEST_F(FileAppend, WhatIsNoFileIsRefusedAndLeftAsItWas) {
  fs::create_directory(File());
  EXPECT_EQ(Module2::FileErrorText(AppendToFile(File(), kHead, "row\n")), "на месте файла папка");
  EXPECT_TRUE(fs::is_directory(File()));
  fs::remove(File());
  ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0);
  const int reader = ::open(File().c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(Module2::FileErrorText(AppendToFile(File(), kHead, "row\n")), "не обычный файл");
  EXPECT_TRUE(fs::is_fifo(File()));
  char byte = 0;
  EXPECT_LE(::read(reader, &byte, 1), 0) << "a byte went into the FIFO";
  ::close(reader);
  fs::remove(File());

  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  fs::create_symlink(::ptsname(master), File());
  EXPECT_EQ(Module2::FileErrorText(AppendToFile(File(), kHead, "row\n")), "не обычный файл");
  EXPECT_LE(::read(master, &byte, 1), 0) << "a byte went to the terminal";
  ::close(master);
  EXPECT_EQ(Module2::FileErrorText(AppendToFile(Dir() / "missing" / "register.csv", kHead, "row\n")),
            "нет такой папки");
}
#endif

}  // namespace
