#pragma once
// Modbus RTU frame checksum (CRC-16/MODBUS).
#include <cstdint>
#include <optional>
#include <span>

namespace Math {

// Highest position Crc16 may cover: a frame holds at most 255 bytes before its CRC.
inline constexpr int32_t kCrcLastMax = 254;

// CRC of bytes[0..last]: init 0xFFFF, reflected polynomial 0xA001, no final XOR.
// Empty when `last` is outside 0..254 or beyond the given bytes: the caller asked
// for more than a frame can hold, and nothing outside `bytes` is ever read.
std::optional<uint16_t> Crc16(std::span<const uint8_t> bytes, int32_t last);

}  // namespace Math
