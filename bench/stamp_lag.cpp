// How late the port service's arrival stamp is, after the reply's first byte became
// readable. The service sends a status poll, its main thread then sleeps (as a busy
// window would not look), and an observer thread of this program, at real-time
// priority above the stamper's, waits on the same terminal through a descriptor of
// its own: both wake on the same readiness, so the observer's time is when the byte
// became readable, and the stamp's lag after it is the stamper's alone, whatever the
// kernel took to pass the byte on. Prints one lag in microseconds a line.
//
//   stamp_lag DEVICE [EXCHANGES] [--ordinary]
//
// --ordinary puts the stamper thread back to ordinary scheduling, as it ran before it
// asked for real-time priority. Linux only; needs the right to real-time scheduling.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "port/monotonic_clock.h"
#include "port/serial_port_service.h"

namespace {

// The stamper thread back to SCHED_OTHER, nice 0.
bool MakeStamperOrdinary() {
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(tasks)) {
    const std::string tid = entry->d_name;
    if (tid == "." || tid == "..") continue;
    std::string name;
    std::getline(std::ifstream("/proc/self/task/" + tid + "/comm"), name);
    if (name != "vtk_stamper") continue;
    sched_param param{};
    found = ::sched_setscheduler(std::stoi(tid), SCHED_OTHER, &param) == 0;
  }
  ::closedir(tasks);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: stamp_lag DEVICE [EXCHANGES] [--ordinary]\n");
    return 2;
  }
  const std::string device = argv[1];
  const int exchanges = argc > 2 && argv[2][0] != '-' ? std::atoi(argv[2]) : 500;
  const bool ordinary = std::string(argv[argc - 1]) == "--ordinary";
  QCoreApplication app(argc, argv);

  // Opened before the service, which then holds the terminal exclusively.
  const int watch = ::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (watch < 0) {
    std::perror("stamp_lag: the observer's descriptor");
    return 2;
  }
  Port::SerialPortService port([&device](int32_t) { return device; });
  if (port.SetSettings("9600,n,8,2") != Modbus::PortResult::Ok || port.SetPortOpen(true) != Modbus::PortResult::Ok) {
    std::fprintf(stderr, "stamp_lag: %s does not open\n", device.c_str());
    return 2;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the stamper has named itself
  if (ordinary && !MakeStamperOrdinary()) std::fprintf(stderr, "stamp_lag: the stamper thread stays as it is\n");

  std::atomic<int64_t> readableUs{-1};
  std::atomic<bool> armed{false}, done{false};
  std::thread observer([&] {
    sched_param param{};
    param.sched_priority = 20;
    if (::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param) != 0)
      std::fprintf(stderr, "stamp_lag: the observer runs without real-time priority\n");
    while (!done) {
      pollfd fds{watch, POLLIN, 0};
      if (!armed || ::poll(&fds, 1, 5) <= 0) {
        if (!armed) std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      readableUs = Port::MonotonicMicros();
      armed = false;
    }
  });

  const std::vector<uint8_t> poll{0x01, 0x03, 0x00, 0xC8, 0x00, 0x08, 0xC5, 0xF2};
  int missed = 0;
  for (int i = 0; i < exchanges; ++i) {
    readableUs = -1;
    armed = true;
    port.Output(poll);
    // The reply (21 bytes at 9600, 5 ms after the request) is whole by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const auto stamp = port.FirstByteUs();
    while (port.InBufferCount() > 0) port.Input();
    if (!stamp || readableUs < 0) {
      ++missed;
      continue;
    }
    std::printf("%lld\n", static_cast<long long>(*stamp - readableUs));
  }
  done = true;
  observer.join();
  ::close(watch);
  if (missed > 0) std::fprintf(stderr, "stamp_lag: %d exchanges without a stamp or a sighting\n", missed);
  return 0;
}
