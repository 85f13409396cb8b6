#pragma once
// Runs a piece of a test in a forked child process (POSIX), for what must not touch
// the test process itself: a lowered file-size limit, another user's identity. The
// child's exit code (0..255), or -1 when it did not end normally or by the deadline
// (then it is killed).
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {

inline int RunInChild(const std::function<int()>& body,
                      std::chrono::milliseconds deadline = std::chrono::milliseconds(30000)) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) ::_exit(body());
  const auto end = std::chrono::steady_clock::now() + deadline;
  int status = 0;
  while (true) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() >= end) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Permission bits do not stop the superuser, so as root the body runs in a child
// process that has become "nobody"; anyone else runs it as themselves. The body's
// result (0..125), or -1 when it could not run.
inline int AsUserStoppedByPermissions(const std::function<int()>& body) {
  if (::geteuid() != 0) return body();
  const int result = RunInChild([&] {
    constexpr uid_t kNobody = 65534;
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) return 126;
    return body();
  });
  return result == 126 ? -1 : result;
}

}  // namespace TestSupport
