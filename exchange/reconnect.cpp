#include "exchange/reconnect.h"

namespace Modbus {

bool ReconnectTick(ReconnectState& state, SerialPort& port, const std::optional<std::string>& settings,
                   int32_t portNumber) {
  if (port.PortOpen() || !port.Vanished()) {
    state.ticks = 0;
    return false;
  }
  if (++state.ticks < kReconnectTicks) return false;
  state.ticks = 0;
  if (port.SetSettings(settings) != PortResult::Ok) return false;
  if (port.SetCommPort(portNumber) != PortResult::Ok) return false;
  return port.SetPortOpen(true) == PortResult::Ok;
}

}  // namespace Modbus
