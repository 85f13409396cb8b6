#include "sim/tcp_gateway.h"

#include "sim/crc16.h"

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace Sim {
namespace {

// The controller's reply ends when its line has been quiet this long.
constexpr int kReplyQuietMs = 5;

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

class Relay {
 public:
  Relay(int listener, int line, bool mbap) : listener_(listener), line_(line), mbap_(mbap) {}

  void Run() {
    for (;;) {
      pollfd fds[3] = {{listener_, POLLIN, 0}, {line_, POLLIN, 0}, {client_, POLLIN, 0}};
      const int rc = ::poll(fds, client_ >= 0 ? 3 : 2, fromLine_.empty() ? -1 : kReplyQuietMs);
      if (rc < 0 && errno == EINTR) continue;
      if (rc == 0) {
        ReplyFromLine();
        continue;
      }
      // The master's close before a new connection: a master that just left is no rival.
      if (client_ >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) ReadClient();
      if (fds[1].revents & POLLIN) ReadLine();
      if (fds[0].revents & POLLIN) Accept();
    }
  }

 private:
  void Accept() {
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    if (client_ >= 0) {  // one master at a time
      ::close(fd);
      return;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    client_ = fd;
    fromClient_.clear();
  }

  void ReadClient() {
    uint8_t chunk[512];
    const ssize_t n = ::read(client_, chunk, sizeof chunk);
    if (n <= 0) {
      ::close(client_);
      client_ = -1;
      return;
    }
    if (!mbap_) {
      WriteAll(line_, chunk, static_cast<size_t>(n));
      return;
    }
    fromClient_.insert(fromClient_.end(), chunk, chunk + n);
    while (fromClient_.size() >= 7) {
      const size_t length = static_cast<size_t>(fromClient_[4] << 8 | fromClient_[5]);
      if (fromClient_[2] != 0 || fromClient_[3] != 0 || length < 2 || length > 254) {
        fromClient_.clear();  // no header: nothing tells where the next one starts
        return;
      }
      if (fromClient_.size() < 6 + length) return;
      transaction_[0] = fromClient_[0];
      transaction_[1] = fromClient_[1];
      std::vector<uint8_t> frame(fromClient_.begin() + 6, fromClient_.begin() + 6 + static_cast<long>(length));
      frame.resize(frame.size() + 2);
      RefreshCrc(frame);
      fromClient_.erase(fromClient_.begin(), fromClient_.begin() + 6 + static_cast<long>(length));
      WriteAll(line_, frame.data(), frame.size());
    }
  }

  void ReadLine() {
    uint8_t chunk[512];
    const ssize_t n = ::read(line_, chunk, sizeof chunk);
    if (n <= 0) return;
    if (!mbap_) {
      if (client_ >= 0) WriteAll(client_, chunk, static_cast<size_t>(n));
      return;
    }
    fromLine_.insert(fromLine_.end(), chunk, chunk + n);
  }

  // A quiet line after a reply: it goes back under the request's transaction
  // number, without its checksum; a frame whose checksum fails goes nowhere.
  void ReplyFromLine() {
    std::vector<uint8_t> frame;
    frame.swap(fromLine_);
    if (client_ < 0 || frame.size() < 4 || !CrcMatches(frame)) return;
    const size_t length = frame.size() - 2;
    std::vector<uint8_t> adu{
        transaction_[0], transaction_[1], 0, 0, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF)};
    adu.insert(adu.end(), frame.begin(), frame.end() - 2);
    WriteAll(client_, adu.data(), adu.size());
  }

  int listener_;
  int line_;
  bool mbap_;
  int client_ = -1;
  std::vector<uint8_t> fromClient_;
  std::vector<uint8_t> fromLine_;
  uint8_t transaction_[2] = {0, 0};
};

}  // namespace

TcpGateway StartTcpGateway(const TcpGatewayOptions& options) {
  TcpGateway out;
  const int line = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (line < 0 || ::grantpt(line) != 0 || ::unlockpt(line) != 0 || ::ptsname(line) == nullptr) {
    out.error = std::string("cannot make a pseudo-terminal: ") + std::strerror(errno);
    return out;
  }
  termios tio{};
  if (::tcgetattr(line, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::tcsetattr(line, TCSANOW, &tio);
  }
  ::fcntl(line, F_SETFL, ::fcntl(line, F_GETFL) | O_NONBLOCK);
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only: a simulator serves no network
  address.sin_port = htons(options.port);
  socklen_t size = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 4) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    out.error = "cannot listen on 127.0.0.1:" + std::to_string(options.port) + ": " + std::strerror(errno);
    return out;
  }
  out.device = ::ptsname(line);
  out.port = ntohs(address.sin_port);
  std::thread([listener, line, mbap = options.mbap] { Relay(listener, line, mbap).Run(); }).detach();
  return out;
}

}  // namespace Sim
