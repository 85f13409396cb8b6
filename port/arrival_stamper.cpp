#include "port/arrival_stamper.h"

#include "port/monotonic_clock.h"

#ifdef __unix__
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace Port {

bool ArrivalStamper::Start([[maybe_unused]] int fd) {
  Stop();
#ifdef __unix__
  if (fd < 0 || ::pipe(wake_) != 0) return false;
  ::fcntl(wake_[0], F_SETFL, O_NONBLOCK);
  fd_ = fd;
  stop_ = false;
  waiting_ = false;
  stampUs_ = -1;
  thread_ = std::thread([this] { Run(); });
  return true;
#else
  return false;
#endif
}

void ArrivalStamper::Stop() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  armed_.notify_one();
#ifdef __unix__
  const char byte = 0;
  [[maybe_unused]] const auto written = ::write(wake_[1], &byte, 1);
#endif
  thread_.join();
#ifdef __unix__
  ::close(wake_[0]);
  ::close(wake_[1]);
#endif
  wake_[0] = wake_[1] = fd_ = -1;
}

void ArrivalStamper::Arm(int64_t nowUs) {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    stampUs_ = -1;
    armedUs_ = nowUs;
    waiting_ = true;
  }
  armed_.notify_one();
}

void ArrivalStamper::Disarm() {
  const std::lock_guard lock(mutex_);
  stampUs_ = -1;
  waiting_ = false;
}

void ArrivalStamper::NoteSeen(int64_t nowUs) {
  if (!thread_.joinable()) return;
  const std::lock_guard lock(mutex_);
  if (!waiting_ || nowUs < armedUs_) return;
  stampUs_ = nowUs;
  waiting_ = false;
}

std::optional<int64_t> ArrivalStamper::Stamp() const {
  const int64_t stamp = stampUs_.load();
  return stamp >= 0 ? std::optional(stamp) : std::nullopt;
}

void ArrivalStamper::Run() {
#ifdef __unix__
  std::unique_lock lock(mutex_);
  while (true) {
    armed_.wait(lock, [this] { return stop_ || waiting_; });
    if (stop_) return;
    lock.unlock();
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    const int ready = ::poll(fds, 2, -1);
    const int64_t now = MonotonicMicros();
    lock.lock();
    if (stop_) return;
    if (ready < 0) continue;  // a signal: wait again
    if ((fds[0].revents & POLLIN) != 0 && waiting_ && now >= armedUs_) {
      stampUs_ = now;
      waiting_ = false;
    } else if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      waiting_ = false;  // the device failed: no spinning on it until the next frame
    }
  }
#endif
}

}  // namespace Port
