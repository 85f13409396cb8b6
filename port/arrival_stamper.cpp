#include "port/arrival_stamper.h"

#include "port/monotonic_clock.h"

#ifdef __unix__
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#endif
#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#endif

namespace Port {
namespace {

#ifdef __unix__
// Low among real-time priorities: above every ordinary thread, below the
// system's own real-time work (and a simulator or relay a test raises to 10).
constexpr int kRealTimePriority = 5;
// The nice value asked for when real-time scheduling is refused.
constexpr int kRaisedNice = -10;
// While it watches, the thread wakes this often on its own: a sighting that comes
// longer than that (and a little) after its last wake-up may be late, for the
// thread itself was held (the whole program frozen), and is no precise stamp.
constexpr int kBeatMs = 20;
constexpr int64_t kBeatSlackUs = 3'000;

// Real-time where the system allows it (root, CAP_SYS_NICE or RLIMIT_RTPRIO),
// else a raised nice value, else nothing: the watch works at any priority. True
// when real-time.
bool RaiseCallingThread() {
  sched_param param{};
  param.sched_priority = kRealTimePriority;
  if (::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param) == 0) return true;
#ifdef __linux__
  // Linux keeps a nice value per thread.
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), kRaisedNice);
#endif
  return false;
}
#endif

}  // namespace

bool ArrivalStamper::Start([[maybe_unused]] int fd) {
  Stop();
#ifdef __unix__
  if (fd < 0 || ::pipe(wake_) != 0) return false;
  ::fcntl(wake_[0], F_SETFL, O_NONBLOCK);
  fd_ = fd;
  stop_ = false;
  armed_ = false;
  watching_ = false;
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
  watch_.notify_one();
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
  armed_ = watching_ = false;
  stampUs_ = -1;
}

void ArrivalStamper::Arm(int64_t nowUs) {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    stampUs_ = -1;
    armedUs_ = nowUs;
    armed_ = watching_ = true;
  }
  watch_.notify_one();
}

void ArrivalStamper::Disarm() {
  const std::lock_guard lock(mutex_);
  stampUs_ = -1;
  armed_ = watching_ = false;
}

void ArrivalStamper::NoteSeen(int64_t nowUs) {
  if (!thread_.joinable()) return;
  const std::lock_guard lock(mutex_);
  // The thread keeps watching: its own sighting may be the earlier one.
  if (armed_ && nowUs >= armedUs_) Sighted(nowUs, false);
}

std::optional<int64_t> ArrivalStamper::Stamp() const {
  const int64_t stamp = stampUs_.load();
  return stamp >= 0 ? std::optional(stamp) : std::nullopt;
}

void ArrivalStamper::Sighted(int64_t nowUs, bool precise) {
  const int64_t stamp = stampUs_.load();
  if (stamp >= 0 && nowUs >= stamp) return;
  stampUs_ = nowUs;
  stampPrecise_ = precise;
}

void ArrivalStamper::Run() {
#ifdef __unix__
  realTime_ = RaiseCallingThread();
#ifdef __linux__
  ::pthread_setname_np(::pthread_self(), "vtk_stamper");
#endif
  std::unique_lock lock(mutex_);
  int64_t lastBeatUs = 0;  // the thread's last wake-up while it watches
  bool beating = false;    // watching since lastBeatUs
  while (true) {
    watch_.wait(lock, [this] { return stop_ || watching_; });
    if (stop_) return;
    if (!beating) lastBeatUs = MonotonicMicros();
    lock.unlock();
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    const int ready = ::poll(fds, 2, kBeatMs);
    const int error = errno;
    const int64_t now = MonotonicMicros();
    lock.lock();
    if (stop_) return;
    const bool onTime = now - lastBeatUs <= int64_t{kBeatMs} * 1000 + kBeatSlackUs;
    lastBeatUs = now;
    beating = watching_;
    if (ready == 0) continue;  // a wake-up of its own: still watching
    if (ready < 0) {
      if (error != EINTR) watching_ = false;  // no spinning on a failing poll until the next frame
      continue;
    }
    // Readable before the frame went out (now < armedUs_): bytes the service has
    // yet to read; a later pass sees them again.
    if ((fds[0].revents & POLLIN) != 0 && armed_ && now >= armedUs_) {
      Sighted(now, realTime_ && onTime);
      watching_ = false;
      beating = false;
    } else if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      watching_ = false;  // the device failed: no spinning on it until the next frame
    }
  }
#endif
}

}  // namespace Port
