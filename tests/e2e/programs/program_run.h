#pragma once
// A program run as a user runs it: a copy in a temporary folder of its own next to
// its "тп.ini", started offscreen from another working folder.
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

namespace programtest {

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
  pid_t Pid() const { return pid_; }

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

inline std::string Ini(const std::string& device, const std::string& settings) {
  return "[PC config]\nCOM=1\nCOMSettings=" + settings + "\n[Ports]\nCOM1=" + device + "\n";
}

}  // namespace programtest
