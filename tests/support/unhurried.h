#pragma once
// The simulator and socat stand for a controller and a wire that the machine's
// load does not reach (POSIX). Raised to real-time priority, a busy machine cannot
// keep them from reading one frame before the next arrives, so the frames they log
// are the frames that were sent. Both block while idle, so they take no time from
// anyone else. It needs the right to (root, or CAP_SYS_NICE); without it the
// process runs as it was, and the answer says so.
#include <sched.h>
#include <sys/types.h>

namespace TestSupport {

inline bool Unhurried(pid_t pid) {
  if (pid <= 0) return false;
  sched_param param{};
  param.sched_priority = 10;
  return ::sched_setscheduler(pid, SCHED_FIFO, &param) == 0;
}

}  // namespace TestSupport
