#pragma once
// Requests of the user-defined functions 100 (read memory) and 101 (write memory).
// Both put one request into the ring; the engine adds address and CRC when sending.
#include <cstdint>

#include "exchange/Modbus_lib.h"

namespace EEPROM {

inline constexpr uint8_t kReadMemoryFunction = 100;
inline constexpr uint8_t kWriteMemoryFunction = 101;
inline constexpr uint8_t kMaxReadCount = 80;
inline constexpr uint8_t kMaxWriteBytes = 4;

// count bytes from address (count above 80 is sent as 80; 0 is sent as it is).
// False when the ring refuses the request.
bool ReadMemoryRequest(Modbus::TxQueue& queue, int32_t address, uint8_t count);

// The low n bytes of data, most significant first, from address (n above 4 is sent
// as 4). n = 0 is a caller error: nothing is queued and false is returned.
bool WriteMemoryRequest(Modbus::TxQueue& queue, int32_t address, int32_t data, uint8_t n);

}  // namespace EEPROM
