#pragma once
// Finding a replugged adapter again. While the configured port reads closed because
// its device vanished (not closed on purpose, not refused for its settings), every
// kReconnectTicks-th tick opens it again with the configured settings and number,
// as the start-up does, without a message. The exchange then resumes by itself:
// the requests still queued go out in order from the head.
#include <cstdint>
#include <optional>
#include <string>

#include "exchange/serial_port.h"

namespace Modbus {

// About once a second at the 50 ms tick.
inline constexpr int32_t kReconnectTicks = 20;

struct ReconnectState {
  int32_t ticks = 0;  // ticks since the port was found vanished, or since the last attempt
};

// One tick of the clock. True when this tick opened the port again.
bool ReconnectTick(ReconnectState& state, SerialPort& port, const std::optional<std::string>& settings,
                   int32_t portNumber);

}  // namespace Modbus
