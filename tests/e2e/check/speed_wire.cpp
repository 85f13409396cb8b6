#include "tests/e2e/check/speed_wire.h"

#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sched.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace Tests::Checks {
namespace {

bool OpenEnd(int (&fds)[2], std::string& path) {
  char name[256] = {};
  if (::openpty(&fds[0], &fds[1], name, nullptr, nullptr) != 0) return false;
  termios tio{};
  ::tcgetattr(fds[1], &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(fds[1], TCSANOW, &tio);
  path = name;
  return true;
}

// The speed a program set on its end; the master side reads the terminal's line.
speed_t SpeedOf(int master) {
  termios tio{};
  return ::tcgetattr(master, &tio) == 0 ? ::cfgetospeed(&tio) : B0;
}

// Passes what one end sent to the other: as sent at the same speed, else zeros.
// False when the sending end has failed.
bool Pass(int from, int to, bool sameSpeed) {
  unsigned char chunk[512];
  const ssize_t n = ::read(from, chunk, sizeof chunk);
  if (n < 0) return errno == EINTR || errno == EAGAIN;
  if (n == 0) return false;
  if (!sameSpeed)
    for (ssize_t i = 0; i < n; ++i) chunk[i] = 0;
  for (ssize_t done = 0; done < n;) {
    const ssize_t w = ::write(to, chunk + done, static_cast<size_t>(n - done));
    if (w < 0 && errno != EINTR && errno != EAGAIN) return false;
    if (w > 0) done += w;
  }
  return true;
}

}  // namespace

SpeedWire::SpeedWire() {
  if (!OpenEnd(program_, programPath_) || !OpenEnd(controller_, controllerPath_) || ::pipe(stop_) != 0) {
    error_ = "no pseudo-terminal for the wire";
    return;
  }
  thread_ = std::thread([this] { Carry(); });
}

SpeedWire::~SpeedWire() {
  if (thread_.joinable()) {
    const char byte = 0;
    [[maybe_unused]] const auto written = ::write(stop_[1], &byte, 1);
    thread_.join();
  }
  for (int fd : {program_[0], program_[1], controller_[0], controller_[1], stop_[0], stop_[1]})
    if (fd >= 0) ::close(fd);
}

void SpeedWire::SendToController(const std::vector<uint8_t>& bytes) {
  [[maybe_unused]] const auto written = ::write(controller_[0], bytes.data(), bytes.size());
}

void SpeedWire::Carry() {
  // A wire is never late: out of the machine's load where the system allows it.
  sched_param param{};
  param.sched_priority = 10;
  ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param);
  while (true) {
    pollfd fds[3] = {{program_[0], POLLIN, 0}, {controller_[0], POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[2].revents != 0) return;
    const bool same = SpeedOf(program_[0]) == SpeedOf(controller_[0]);
    if ((fds[0].revents & POLLIN) != 0 && !Pass(program_[0], controller_[0], same)) return;
    if ((fds[1].revents & POLLIN) != 0 && !Pass(controller_[0], program_[0], same)) return;
  }
}

}  // namespace Tests::Checks
