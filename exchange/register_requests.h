#pragma once
// The holding-register requests the tool queues, built in one place.
#include <array>
#include <cstdint>

#include "exchange/Modbus_lib.h"

namespace Modbus {

// Positions 0.. of the two requests, as PublishRequest takes them (position 0, the
// address's place, 0), for callers that publish them in a ring of their own way.
std::array<uint8_t, 6> ReadRegistersPositions(int32_t reg, int32_t count);
std::array<uint8_t, 9> WriteRegisterPositions(int32_t reg, int32_t value);

// Function 3: `count` registers from `reg`. False when the ring refuses it.
bool PublishReadRegisters(TxQueue& queue, int32_t reg, int32_t count);

// Function 16 with one register (quantity 1, byte count 2): `value` into `reg`.
bool PublishWriteRegister(TxQueue& queue, int32_t reg, int32_t value);

}  // namespace Modbus
