#include "arith/checksum.h"

namespace Math {

std::optional<uint16_t> Crc16(std::span<const uint8_t> bytes, int32_t last) {
  if (last < 0 || last > kCrcLastMax || static_cast<size_t>(last) >= bytes.size()) {
    return std::nullopt;
  }
  uint16_t crc = 0xFFFF;
  for (int32_t i = 0; i <= last; ++i) {
    crc ^= bytes[static_cast<size_t>(i)];
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1U) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001U) : static_cast<uint16_t>(crc >> 1);
    }
  }
  return crc;
}

}  // namespace Math
