// The simulator behind a gateway of its own: a TCP server on 127.0.0.1 in front of
// a pseudo-terminal whose other end is the simulated controller's line. It passes
// RTU frames through (a transparent gateway) or speaks Modbus TCP (a translating
// one), with the simulator's own checksum. One master at a time: a second
// connection is closed at once, as a one-master gateway does.
#pragma once

#include <cstdint>
#include <string>

namespace Sim {

struct TcpGatewayOptions {
  uint16_t port = 0;  // 0: any free port
  bool mbap = false;
};

struct TcpGateway {
  std::string device;  // the controller's end of the line; empty on failure
  uint16_t port = 0;   // where it listens
  std::string error;
};

// Listens and starts relaying in a thread of its own, for the life of the program.
TcpGateway StartTcpGateway(const TcpGatewayOptions& options);

}  // namespace Sim
