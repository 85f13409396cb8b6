#pragma once
// The holding-register requests the tool queues, built in one place.
#include <cstdint>

#include "exchange/Modbus_lib.h"

namespace Modbus {

// Function 3: `count` registers from `reg`. False when the ring refuses it.
bool PublishReadRegisters(TxQueue& queue, int32_t reg, int32_t count);

// Function 16 with one register (quantity 1, byte count 2): `value` into `reg`.
bool PublishWriteRegister(TxQueue& queue, int32_t reg, int32_t value);

}  // namespace Modbus
