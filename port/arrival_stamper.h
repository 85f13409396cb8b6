#pragma once
// Notes when the reply's first byte becomes readable, on a thread of its own, so
// the stamp does not wait for the window's event loop (a repaint, a busy table).
// The thread sleeps until a frame goes out, then waits in poll() for the device
// to turn readable, stamps once and sleeps again: two wake-ups per exchange. It
// only looks; the port service still reads every byte. POSIX only; elsewhere
// Start() declines and the service keeps its event-loop stamp.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

namespace Port {

class ArrivalStamper {
 public:
  ArrivalStamper() = default;
  ArrivalStamper(const ArrivalStamper&) = delete;
  ArrivalStamper& operator=(const ArrivalStamper&) = delete;
  ~ArrivalStamper() { Stop(); }

  // Watches an open device; false when this system has no such watch.
  bool Start(int fd);
  // Ends the watch before the device closes.
  void Stop();
  // A frame is going out: forget the last stamp and wait for the next byte.
  void Arm(int64_t nowUs);
  // A frame is going out that nobody will ask the time of: forget the last stamp
  // and stay asleep.
  void Disarm();
  // The service itself found bytes at nowUs: the stamp, unless the thread has
  // stamped already. Covers a thread that a loaded machine ran only after the
  // service had read the device empty, when poll() would wait for good.
  void NoteSeen(int64_t nowUs);
  // When the first byte since the last Arm became readable, if it has.
  std::optional<int64_t> Stamp() const;

 private:
  void Run();

  int fd_ = -1;
  int wake_[2] = {-1, -1};  // a pipe that ends a poll for Stop
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable armed_;
  bool waiting_ = false;  // armed and not yet stamped
  bool stop_ = false;
  int64_t armedUs_ = 0;
  std::atomic<int64_t> stampUs_{-1};
};

}  // namespace Port
