#pragma once
// Publishing and retiring requests in the TxQueue ring.
#include <cstdint>
#include <initializer_list>
#include <span>

#include "exchange/Modbus_lib.h"

namespace Modbus {

inline constexpr int32_t kMaxPending = kSlotCount - 1;

// The slot after `index`, 511 wrapping to 0: pending slots run from the read index
// up to, not including, the write index.
int16_t NextSlot(int16_t index);

bool QueueEmpty(const TxQueue& queue);
int32_t PendingCount(const TxQueue& queue);

// Publishes the slot at the write index. A ring already holding 511 pending
// requests refuses the newest one (returns false, index unchanged, `refused`
// counted), so nothing that is queued is ever lost.
bool AdvanceWriteIndex(TxQueue& queue);

// Retires the head request; does nothing on an empty ring.
void AdvanceReadIndex(TxQueue& queue);

// Retires every pending request at once; the next one is published after them.
// The head is then no longer on the line, so the next frame sent is not a repeat.
void DropPending(ExchangeState& st);

// Producer contract in one call: positions 0.. of the slot at the write index take
// `positions` (position 0 is forced to 0), the length is the last position, and the
// slot is published. At most 255 positions. False when the ring refuses it.
bool PublishRequest(TxQueue& queue, std::span<const uint8_t> positions);
bool PublishRequest(TxQueue& queue, std::initializer_list<uint8_t> positions);

// As PublishRequest, with the slot's route (see SlotRoute).
bool PublishRoutedRequest(TxQueue& queue, SlotRoute route, std::span<const uint8_t> positions);

}  // namespace Modbus
