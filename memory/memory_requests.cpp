/*
 * Builds the function-100 and function-101 frames as a leading 0, the function, the address high
 * then low byte and a count, and hands each to the ring through PublishRequest. QueueParamWrite
 * first turns a box's text into the entry's raw value, clamped to its byte range.
 */
#include "memory/memory_requests.h"

#include <algorithm>
#include <array>

#include "arith/bytes.h"
#include "arith/control_to_raw.h"
#include "exchange/controller_map.h"
#include "exchange/request_ring.h"

namespace EEPROM {

bool ReadMemoryRequest(Modbus::TxQueue& queue, int32_t address, uint8_t count) {
  // A request for 120 bytes goes out as 80; a count of 0 passes unchanged.
  count = std::min(count, kMaxReadCount);
  return Modbus::PublishRequest(
      queue, {0, Modbus::Controller::kReadMemory, Math::ByteOf(address, 1), Math::ByteOf(address, 0), count});
}

bool WriteMemoryRequest(Modbus::TxQueue& queue, int32_t address, int32_t data, uint8_t n) {
  if (n == 0) return false;
  n = std::min(n, kMaxWriteBytes);
  std::array<uint8_t, 5 + kMaxWriteBytes> frame{0, Modbus::Controller::kWriteMemory, Math::ByteOf(address, 1),
                                                Math::ByteOf(address, 0), n};
  // Byte n-1-j comes first, so data 0x1234 with n = 2 gives 0x12, then 0x34.
  for (uint8_t j = 0; j < n; ++j) frame[5U + j] = Math::ByteOf(data, static_cast<uint8_t>(n - 1 - j));
  return Modbus::PublishRequest(queue, std::span<const uint8_t>(frame.data(), 5U + n));
}

// Any size other than 1, 4 included, gets 0..65535.
EntryRange RangeOf(const ParamEntry& entry) { return {0, entry.Size == 1 ? 255 : 65535}; }

bool QueueParamWrite(Modbus::TxQueue& queue, const ParamEntry& entry, const Math::TextBox& box) {
  const EntryRange range = RangeOf(entry);
  const int32_t value = Math::ControlToRaw(box, range.min, range.max, entry.Scale);
  return WriteMemoryRequest(queue, entry.Address, value, static_cast<uint8_t>(entry.Size));
}

}  // namespace EEPROM
