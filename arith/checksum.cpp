#include "arith/checksum.h"

#include <array>

namespace Math {
namespace {

// CRC of each byte value alone, for a byte-at-a-time update: the same result as the
// bit-by-bit definition (shift right, XOR 0xA001 when the low bit was 1).
constexpr std::array<uint16_t, 256> MakeTable() {
  std::array<uint16_t, 256> table{};
  for (unsigned value = 0; value < 256; ++value) {
    unsigned crc = value;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1U) ? (crc >> 1) ^ 0xA001U : crc >> 1;
    table[value] = static_cast<uint16_t>(crc);
  }
  return table;
}

constexpr std::array<uint16_t, 256> kTable = MakeTable();

}  // namespace

std::optional<uint16_t> Crc16(std::span<const uint8_t> bytes, int32_t last) {
  if (last < 0 || last > kCrcLastMax || static_cast<size_t>(last) >= bytes.size()) {
    return std::nullopt;
  }
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i <= static_cast<size_t>(last); ++i) {
    crc = static_cast<uint16_t>((crc >> 8) ^ kTable[(crc ^ bytes[i]) & 0xFFU]);
  }
  return crc;
}

}  // namespace Math
