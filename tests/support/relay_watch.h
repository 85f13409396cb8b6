#pragma once
// Whether the test's wire itself was on time (POSIX). A test's line is a pair of
// pseudo-terminals relayed by socat; the kernel passes their bytes on in workers of
// ordinary priority, which a loaded machine (CPU hogs beside heavy builds) now and
// then holds up for tens or hundreds of milliseconds, both ways at once. Then the
// simulator hears a request late, or the reply is on its wire in time and reaches
// the program late: the line was off, not the tool.
//
// The watch is a second relay of the same kind beside the test's, with a byte sent
// across it every few milliseconds by a thread that the load does not reach: a stall
// of the kernel's relaying shows on it as on the test's line. A test judges the
// tool only for exchanges the watch saw the relay keep time through.
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <termios.h>
#include <unistd.h>

#include <fcntl.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/pty_pair.h"
#include "tests/support/unhurried.h"

namespace Tests::Support {

class RelayWatch {
 public:
  // A byte crossing later than this is a stall: well above what the relay takes on
  // a machine merely busy (a few milliseconds at most).
  static constexpr int64_t kStallUs = 10'000;
  static constexpr int64_t kProbeEveryUs = 4'000;

  RelayWatch() {
    if (!pair_.Ok()) return;
    Unhurried(pair_.SocatPid());
    in_ = ::open(pair_.Sim().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    out_ = ::open(pair_.Master().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (in_ < 0 || out_ < 0) return;
    for (const int fd : {in_, out_}) {
      termios tio{};
      if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
      }
    }
    thread_ = std::thread([this] { Run(); });
  }
  ~RelayWatch() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
  }
  RelayWatch(const RelayWatch&) = delete;
  RelayWatch& operator=(const RelayWatch&) = delete;

  bool Ok() const { return thread_.joinable(); }

  // CLOCK_MONOTONIC in microseconds: the simulator's log and the program share it.
  static int64_t NowUs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1'000'000 + ts.tv_nsec / 1000;
  }

  // Whether the relay stalled at any moment in [fromUs, toUs] (a byte under way
  // for longer than kStallUs counts from when it was sent). Without a watch the
  // relay is taken as on time: the test then judges every exchange.
  bool StalledWithin(int64_t fromUs, int64_t toUs) const {
    const std::lock_guard lock(mutex_);
    for (const auto& [begin, end] : stalls_)
      if (begin <= toUs && end >= fromUs) return true;
    const int64_t since = inFlightSinceUs_.load();
    return since >= 0 && NowUs() - since > kStallUs && since <= toUs;
  }
  int Stalls() const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(stalls_.size());
  }

 private:
  void Run() {
    sched_param param{};
    param.sched_priority = 20;  // above the line's simulator and socat: the watch is never the late one
    (void)::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param);
    char byte = 'w';
    while (!stop_) {
      const int64_t sent = NowUs();
      inFlightSinceUs_ = sent;
      if (::write(in_, &byte, 1) != 1) break;
      char got = 0;
      while (!stop_) {
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0 && ::read(out_, &got, 1) == 1) break;
      }
      const int64_t came = NowUs();
      inFlightSinceUs_ = -1;
      if (came - sent > kStallUs) {
        const std::lock_guard lock(mutex_);
        stalls_.emplace_back(sent, came);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(kProbeEveryUs));
    }
  }

  PtyPair pair_;
  int in_ = -1, out_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> inFlightSinceUs_{-1};
  mutable std::mutex mutex_;
  std::vector<std::pair<int64_t, int64_t>> stalls_;
};

}  // namespace Tests::Support
