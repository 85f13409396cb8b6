#pragma once
// The requests the user's clicks and keys queue for the discrete outputs. Each
// fills one slot of the ring; the engine adds address and CRC when it sends.
// False when the ring refuses the request (it is full).
#include <span>

#include "exchange/Modbus_lib.h"

namespace Modbus {

// Register 202 written with the mask of the outputs that are on (entry i is
// output i + 1; entries past the tenth are ignored).
bool QueueWriteOutputs(TxQueue& queue, std::span<const bool> on);

// Register 202 read back.
bool QueueReadOutputs(TxQueue& queue);

}  // namespace Modbus
