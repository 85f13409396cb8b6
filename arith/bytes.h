#pragma once
// Taking values apart into frame bytes and putting reply bytes back together.
// Frame data is big-endian; only the CRC travels low byte first.
#include <cstdint>
#include <optional>
#include <span>

namespace Math {

// Byte n of the 32-bit two's-complement pattern of value (n = 0 least significant);
// 0 for n above 3.
uint8_t ByteOf(int32_t value, uint8_t n);

// Position of register n's high byte in a read-holding-registers reply: 2n + 3.
int32_t RegisterHighIndex(int32_t n);

// buffer[i] * 256 + buffer[i + 1]; empty when i or i + 1 lies outside the buffer.
std::optional<int32_t> RegisterAt(std::span<const uint8_t> buffer, int32_t i);

// Big-endian value of buffer[start .. start + count - 1]. Two bytes are signed 16-bit,
// one or three bytes unsigned, zero bytes give 0. Empty when a position lies outside
// the buffer, for count above 4, and for four bytes with the top bit set (overflow).
std::optional<int32_t> ValueFromBytes(std::span<const uint8_t> buffer, int32_t start, uint8_t count);

}  // namespace Math
