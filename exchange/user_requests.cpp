#include "exchange/user_requests.h"

#include <algorithm>

#include "exchange/controller_map.h"
#include "exchange/register_requests.h"

namespace Modbus {

bool QueueWriteOutputs(TxQueue& queue, std::span<const bool> on) {
  int32_t mask = 0;
  const size_t count = std::min(on.size(), static_cast<size_t>(Controller::kOutputCount));
  for (size_t i = 0; i < count; ++i) {
    if (on[i]) mask |= 1 << i;
  }
  return PublishWriteRegister(queue, Controller::kOutputs, mask);
}

bool QueueReadOutputs(TxQueue& queue) { return PublishReadRegisters(queue, Controller::kOutputs, 1); }

}  // namespace Modbus
