#include "tests/unit/config/failing_flush.h"

#if !defined(_WIN32)
#include <atomic>
#include <cerrno>

#include <sys/syscall.h>
#include <unistd.h>

namespace Tests::Config {
namespace {

std::atomic<bool> failing{false};
std::atomic<int> refused{0};

}  // namespace

FailingFlush::FailingFlush() { failing = true; }
FailingFlush::~FailingFlush() { failing = false; }
int RefusedFlushes() { return refused; }

}  // namespace Tests::Config

// Takes the place of the C library's fsync in this program.
extern "C" int fsync(int fd) {
  if (Tests::Config::failing) {
    ++Tests::Config::refused;
    errno = EIO;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}
#endif
