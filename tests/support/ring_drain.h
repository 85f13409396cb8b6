#pragma once
// Empties the request ring through the core's own calls, so a test starts from an
// empty ring without writing its indices.
#include "exchange/request_ring.h"

namespace TestSupport {

inline void Drain(Modbus::TxQueue& queue) {
  while (!Modbus::QueueEmpty(queue)) Modbus::AdvanceReadIndex(queue);
}

}  // namespace TestSupport
