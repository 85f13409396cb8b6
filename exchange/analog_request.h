#pragma once
// The request of the 4-20 mA panel (full program only: this file and the offset
// conversion it uses are linked into no other program).
#include "arith/text_box.h"
#include "exchange/Modbus_lib.h"

namespace Modbus {

// Output `index` (0 or 1) set to the current typed in `box`, in mA: 4 mA is
// count 0, each count adds 0.00024414 mA, clamped to 0..65535. Any other index
// queues nothing. False when nothing was queued.
bool QueueAnalogWrite(TxQueue& queue, int index, const Math::TextBox& box);

}  // namespace Modbus
