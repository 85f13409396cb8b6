#include "arith/bytes.h"

namespace Math {

uint8_t ByteOf(int32_t value, uint8_t n) {
  if (n > 3) return 0;
  const auto pattern = static_cast<uint32_t>(value);
  return static_cast<uint8_t>((pattern >> (8U * n)) & 0xFFU);
}

int32_t RegisterHighIndex(int32_t n) { return 2 * n + 3; }

std::optional<int32_t> RegisterAt(std::span<const uint8_t> buffer, int32_t i) {
  if (i < 0 || static_cast<size_t>(i) + 1 >= buffer.size()) return std::nullopt;
  const auto at = static_cast<size_t>(i);
  return buffer[at] * 256 + buffer[at + 1];
}

std::optional<int32_t> ValueFromBytes(std::span<const uint8_t> buffer, int32_t start, uint8_t count) {
  if (count == 0) return 0;
  if (count > 4 || start < 0 || static_cast<size_t>(start) + count > buffer.size()) return std::nullopt;
  uint32_t sum = 0;
  for (uint8_t k = 0; k < count; ++k) sum = (sum << 8U) | buffer[static_cast<size_t>(start) + k];
  if (count == 4 && sum > 0x7FFFFFFFU) return std::nullopt;
  if (count == 2 && sum > 32767U) return static_cast<int32_t>(sum) - 65536;
  return static_cast<int32_t>(sum);
}

}  // namespace Math
