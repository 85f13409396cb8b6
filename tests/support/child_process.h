#pragma once
// A program run by a test as a child process (POSIX): started at once, waited for
// with a deadline, and ended on destruction, or when the test process ends without
// unwinding (Linux), so no test leaves a process behind.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace Tests::Support {

class ChildProcess {
 public:
  struct Launch {
    std::vector<std::string> argv;                         // argv[0] is looked up on PATH
    std::vector<std::pair<std::string, std::string>> env;  // set in the child only
    std::string workDir;                                   // empty: the test's own
    int stdinFd = -1;                                      // -1: /dev/null
    int stdoutFd = -1;                                     // -1: /dev/null
    bool keepStderr = false;                               // false: /dev/null
  };

  explicit ChildProcess(const Launch& launch) {
    std::vector<char*> args;
    for (const auto& a : launch.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    [[maybe_unused]] const pid_t test = ::getpid();
    pid_ = ::fork();
    if (pid_ != 0) return;
#ifdef __linux__
    // Ends with the test however the test ends (killed at a deadline, by a signal,
    // without its destructors): socat then removes its links, and nothing the test
    // started is left running.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != test) ::_exit(125);
#endif
    // The test ignores SIGPIPE; the program runs as it would anywhere else.
    ::signal(SIGPIPE, SIG_DFL);
    const int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(launch.stdinFd >= 0 ? launch.stdinFd : devnull, STDIN_FILENO);
    ::dup2(launch.stdoutFd >= 0 ? launch.stdoutFd : devnull, STDOUT_FILENO);
    if (!launch.keepStderr) ::dup2(devnull, STDERR_FILENO);
    for (const auto& [name, value] : launch.env) ::setenv(name.c_str(), value.c_str(), 1);
    if (!launch.workDir.empty() && ::chdir(launch.workDir.c_str()) != 0) ::_exit(126);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ~ChildProcess() { Stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  bool Started() const { return pid_ > 0; }

  // Waits for the child to end: its exit status (128 + the signal that ended it),
  // or -1 when it still runs at the deadline. The deadline only stops a test that
  // would hang; the wait ends as soon as the child does.
  int Wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return status_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < deadline);
    return -1;
  }

  void Signal(int sig) const {
    if (pid_ > 0) ::kill(pid_, sig);
  }

  // Asks the child to end (SIGTERM), and kills it if it has not within a few seconds.
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (Wait(std::chrono::milliseconds(2000)) == -1) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;  // once ended
};

}  // namespace Tests::Support
