// A test process that ends without unwinding (killed at a deadline, by a signal)
// runs none of its destructors. What it started must end all the same: socat
// then removes its links, and no pair is left running on the machine.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include <unistd.h>

#include "tests/support/pty_pair.h"
#include "tests/support/run_in_child.h"

namespace {

namespace fs = std::filesystem;

// Alive and not yet a zombie.
bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pidField, comm, state;
  return static_cast<bool>(stat >> pidField >> comm >> state) && state != "Z" && state != "X";
}

TEST(ChildProcess, ThePairEndsWithATestKilledOutright) {
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const int status = Tests::Support::RunInChild([&] {
    ::close(report[0]);
    Tests::Support::PtyPair pty;
    if (!pty.Ok()) return 1;
    const std::string line = pty.Master() + " " + std::to_string(pty.SocatPid()) + "\n";
    if (::write(report[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 2;
    ::raise(SIGKILL);  // no destructor runs
    return 3;
  });
  ::close(report[1]);
  EXPECT_EQ(status, -1) << "the test process was to be killed";
  char text[512] = {};
  const ssize_t n = ::read(report[0], text, sizeof text - 1);
  ::close(report[0]);
  ASSERT_GT(n, 0) << "no pair was made";
  std::string link;
  pid_t socat = -1;
  {
    std::istringstream in(text);
    ASSERT_TRUE(static_cast<bool>(in >> link >> socat));
  }

  // The deadline only stops a test that would hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((Running(socat) || fs::is_symlink(link)) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(Running(socat)) << "socat " << socat << " outlived its test";
  EXPECT_FALSE(fs::is_symlink(link)) << link;
  std::error_code ec;
  fs::remove_all(fs::path(link).parent_path(), ec);  // the folder is the test's to remove
}

}  // namespace
