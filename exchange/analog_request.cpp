/*
 * Turns the typed milliamp value of a 4-20 mA output into a register count and queues a
 * single-register write of it.
 */
#include "exchange/analog_request.h"

#include "arith/control_to_raw_with_offset.h"
#include "exchange/controller_map.h"
#include "exchange/register_requests.h"

namespace Modbus {

bool QueueAnalogWrite(TxQueue& queue, int index, const Math::TextBox& box) {
  if (index < 0 || index >= Controller::kAnalogCount) return false;
  constexpr int32_t kCountMax = 65535;
  const int32_t count = Math::ControlToRawWithOffset(
      box, 0, kCountMax, static_cast<int32_t>(Controller::kAnalogOffsetMa), Controller::kAnalogStepMa);
  // Output 1 writes register 205.
  return PublishWriteRegister(queue, Controller::kAnalogFirst + index, count);
}

}  // namespace Modbus
