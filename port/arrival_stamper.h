#pragma once
// Notes when the reply's first byte becomes readable, on a thread of its own, so
// the stamp does not wait for the window's event loop (a repaint, a busy table).
// The thread sleeps until a frame goes out, then waits in poll() for the device
// to turn readable, stamps once and sleeps again: two wake-ups per exchange, and
// one more each 20 ms of waiting, which tell a stamp taken on time from one taken
// after the thread itself was held (see StampPrecise). It
// only looks; the port service still reads every byte. POSIX only; elsewhere
// Start() declines and the service keeps its event-loop stamp.
//
// The thread asks for real-time scheduling (SCHED_FIFO at a low priority), else a
// raised nice value, so that a machine busy with other work still wakes it within
// a fraction of a millisecond; where the system refuses both it runs as any other
// thread. Its name is "vtk_stamper".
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
  // Ends the watch before the device closes; the last stamp goes with it.
  void Stop();
  // A frame is going out at nowUs: forget the last stamp and watch for the next byte.
  void Arm(int64_t nowUs);
  // A frame is going out that nobody will ask the time of: forget the last stamp
  // and take none until the next Arm.
  void Disarm();
  // The service itself found bytes at nowUs: a sighting of the first byte like the
  // thread's own. Covers a thread that a loaded machine ran only after the service
  // had read the device empty, when poll() would wait for good.
  void NoteSeen(int64_t nowUs);
  // The earliest sighting of a byte since the last Arm, if any. Two sightings race
  // (the thread reads its clock, then waits for the lock the service holds), so a
  // later one never replaces an earlier one, whichever comes in first.
  std::optional<int64_t> Stamp() const;
  // Whether that stamp is the thread's own, taken at real-time priority: the moment
  // the byte became readable, not when someone got round to looking.
  bool StampPrecise() const { return stampPrecise_.load(); }

 private:
  void Run();
  void Sighted(int64_t nowUs, bool precise);  // under mutex_

  int fd_ = -1;
  int wake_[2] = {-1, -1};  // a pipe that ends a poll for Stop
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable watch_;
  bool armed_ = false;     // the frame under way wants a stamp
  bool watching_ = false;  // the thread has yet to see the device readable for it
  bool stop_ = false;
  int64_t armedUs_ = 0;
  std::atomic<int64_t> stampUs_{-1};
  std::atomic<bool> stampPrecise_{false};
  bool realTime_ = false;  // the thread got real-time scheduling
};

}  // namespace Port
