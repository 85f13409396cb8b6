#include "tests/support/sim_harness.h"

#include "tests/support/frame_crc.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace Tests::Support {

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

SimProcess::SimProcess(const std::vector<std::string>& args, bool stdinOpen) {
  int in[2], out[2];
  if (pipe(in) == -1 || pipe(out) == -1) return;
  std::vector<std::string> argv{VTK_SIM_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  Tests::Support::ChildProcess::Launch launch;
  launch.argv = argv;
  launch.stdinFd = in[0];
  launch.stdoutFd = out[1];
  launch.keepStderr = true;
  child_ = std::make_unique<Tests::Support::ChildProcess>(launch);
  close(in[0]);
  close(out[1]);
  in_ = in[1];
  out_ = out[0];
  fcntl(in_, F_SETFD, FD_CLOEXEC);
  fcntl(out_, F_SETFD, FD_CLOEXEC);
  fcntl(out_, F_SETFL, O_NONBLOCK);
  if (!stdinOpen) CloseStdin();
}

SimProcess::~SimProcess() {
  CloseStdin();
  child_.reset();
  if (out_ >= 0) close(out_);
}

void SimProcess::CloseStdin() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

bool SimProcess::Command(const std::string& line) {
  const std::string text = line + "\n";
  if (in_ < 0 || write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
  const auto ack = Next([&](const LogLine& l) { return (l.tag == "CMD" && l.rest == line) || l.tag == "ERR"; });
  return ack && ack->tag == "CMD";
}

bool SimProcess::Fill(Clock::time_point deadline) {
  if (out_ < 0) return false;
  pollfd p{out_, POLLIN, 0};
  if (poll(&p, 1, MsLeft(deadline)) <= 0) return false;
  char chunk[4096];
  const ssize_t n = read(out_, chunk, sizeof chunk);
  if (n <= 0) return n == -1 && errno == EAGAIN;
  buffer_.append(chunk, static_cast<size_t>(n));
  size_t nl;
  while ((nl = buffer_.find('\n')) != std::string::npos) {
    const std::string text = buffer_.substr(0, nl);
    buffer_.erase(0, nl + 1);
    LogLine line;
    const size_t s1 = text.find(' ');
    const size_t s2 = s1 == std::string::npos ? std::string::npos : text.find(' ', s1 + 1);
    line.time = std::atof(text.substr(0, s1).c_str());
    line.tag =
        s1 == std::string::npos ? "" : text.substr(s1 + 1, s2 == std::string::npos ? std::string::npos : s2 - s1 - 1);
    line.rest = s2 == std::string::npos ? "" : text.substr(s2 + 1);
    lines_.push_back(line);
  }
  return true;
}

std::optional<LogLine> SimProcess::Next(const std::function<bool(const LogLine&)>& match,
                                        std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    while (taken_ < lines_.size()) {
      const LogLine& line = lines_[taken_++];
      if (match(line)) return line;
    }
    if (Clock::now() >= deadline || !Fill(deadline)) return std::nullopt;
  }
}

std::optional<LogLine> SimProcess::Next(std::string_view tag, std::chrono::milliseconds timeout) {
  return Next([tag](const LogLine& l) { return l.tag == tag; }, timeout);
}

int SimProcess::Wait(std::chrono::milliseconds timeout) { return child_ ? child_->Wait(timeout) : -1; }

void SimProcess::Signal(int sig) {
  if (child_) child_->Signal(sig);
}

RawMaster::RawMaster(const std::string& path) {
  fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return;
  termios tio{};
  tcgetattr(fd_, &tio);
  cfmakeraw(&tio);
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  tcsetattr(fd_, TCSANOW, &tio);
  tcflush(fd_, TCIOFLUSH);
}

RawMaster::~RawMaster() {
  if (fd_ >= 0) close(fd_);
}

void RawMaster::Send(const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0)
      done += static_cast<size_t>(n);
    else if (n == -1 && errno != EAGAIN && errno != EINTR)
      return;
  }
}

Bytes RawMaster::Receive(std::chrono::milliseconds first, std::chrono::milliseconds quiet) {
  Bytes out;
  for (const Arrival& a : ReceiveTimed(first, quiet)) out.insert(out.end(), a.bytes.begin(), a.bytes.end());
  return out;
}

std::vector<RawMaster::Arrival> RawMaster::ReceiveTimed(std::chrono::milliseconds first,
                                                        std::chrono::milliseconds quiet) {
  std::vector<Arrival> out;
  auto wait = first;
  while (true) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return out;
    uint8_t chunk[512];
    const ssize_t n = read(fd_, chunk, sizeof chunk);
    if (n > 0)
      out.push_back({Clock::now(), Bytes(chunk, chunk + n)});
    else if (n == 0 || (errno != EAGAIN && errno != EINTR))
      return out;
    wait = quiet;
  }
}

Bytes RawMaster::Exchange(const Bytes& frame, std::chrono::milliseconds quiet) {
  Send(Tests::Support::WithCrc(frame));
  return Receive(10000ms, quiet);
}

std::string SimOnPty::Start(std::vector<std::string> options, bool stdinOpen) {
  if (!pty.Ok()) return "socat did not create the pseudo-terminal pair";
  options.push_back(pty.Sim());
  sim = std::make_unique<SimProcess>(options, stdinOpen);
  const auto ready = sim->Next("INFO", 3000ms);
  if (!ready || ready->rest.rfind("ready ", 0) != 0) return "vtk_sim did not start";
  master = std::make_unique<RawMaster>(pty.Master());
  return master->Ok() ? "" : "cannot open the master end " + pty.Master();
}

}  // namespace Tests::Support
