#pragma once
// Requests of the user-defined functions 100 (read memory) and 101 (write memory).
// Both put one request into the ring; the engine adds address and CRC when sending.
#include <cstdint>

#include "arith/text_box.h"
#include "exchange/Modbus_lib.h"

namespace EEPROM {

inline constexpr uint8_t kMaxReadCount = 80;
inline constexpr uint8_t kMaxWriteBytes = 4;

// count bytes from address (count above 80 is sent as 80; 0 is sent as it is).
// False when the ring refuses the request.
bool ReadMemoryRequest(Modbus::TxQueue& queue, int32_t address, uint8_t count);

// The low n bytes of data, most significant first, from address (n above 4 is sent
// as 4). n = 0 is a caller error: nothing is queued and false is returned.
bool WriteMemoryRequest(Modbus::TxQueue& queue, int32_t address, int32_t data, uint8_t n);

// The range a value typed for an entry is clamped into: the entry's bytes as an
// unsigned number (0..255, 0..65535). One rule for the Enter key and the write pass.
struct EntryRange {
  int32_t min;
  int32_t max;
};
EntryRange RangeOf(const ParamEntry& entry);

// The value typed in `box` for `entry`, rounded and clamped, written to the
// entry's address in the entry's size. False when the ring refuses it.
bool QueueParamWrite(Modbus::TxQueue& queue, const ParamEntry& entry, const Math::TextBox& box);

}  // namespace EEPROM
