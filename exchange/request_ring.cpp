#include "exchange/request_ring.h"

namespace Modbus {

int16_t NextSlot(int16_t index) { return static_cast<int16_t>((index + 1) % kSlotCount); }

bool QueueEmpty(const TxQueue& queue) { return queue.readIndex == queue.writeIndex; }

int32_t PendingCount(const TxQueue& queue) { return (queue.writeIndex - queue.readIndex + kSlotCount) % kSlotCount; }

bool AdvanceWriteIndex(TxQueue& queue) {
  if (PendingCount(queue) >= kMaxPending) {
    ++queue.refused;
    return false;
  }
  queue.writeIndex = NextSlot(queue.writeIndex);
  return true;
}

void AdvanceReadIndex(TxQueue& queue) {
  if (QueueEmpty(queue)) return;
  queue.routes[static_cast<size_t>(queue.readIndex)] = {};
  queue.readIndex = NextSlot(queue.readIndex);
}

void DropPending(ExchangeState& st) {
  while (!QueueEmpty(st.txQueue)) AdvanceReadIndex(st.txQueue);
  st.HeadSent = false;
}

bool PublishRequest(TxQueue& queue, std::span<const uint8_t> positions) {
  if (positions.size() < 2 || positions.size() > 255) return false;
  const auto slot = static_cast<size_t>(queue.writeIndex);
  for (size_t p = 0; p < positions.size(); ++p) queue.frames(slot, p) = positions[p];
  queue.frames(slot, 0) = 0;
  queue.lengths[static_cast<size_t>(queue.writeIndex)] = static_cast<int32_t>(positions.size()) - 1;
  return AdvanceWriteIndex(queue);
}

bool PublishRequest(TxQueue& queue, std::initializer_list<uint8_t> positions) {
  return PublishRequest(queue, std::span<const uint8_t>(positions.begin(), positions.size()));
}

bool PublishRoutedRequest(TxQueue& queue, SlotRoute route, std::span<const uint8_t> positions) {
  const auto slot = static_cast<size_t>(queue.writeIndex);
  queue.routes[slot] = route;
  if (PublishRequest(queue, positions)) return true;
  queue.routes[slot] = {};  // refused: the slot stays free, with the default route
  return false;
}

}  // namespace Modbus
