#include "exchange/reply_length.h"

#include <algorithm>

#include "exchange/controller_map.h"

namespace Modbus {

namespace C = Controller;

// An RTU frame is at most 256 bytes: a request asking for more is answered by
// something else (an exception), or by nothing.
constexpr int32_t kLongestFrame = 256;

std::optional<int32_t> ExpectedReplyLength(std::span<const uint8_t> request, std::span<const uint8_t> received) {
  if (request.size() < 4) return std::nullopt;
  const uint8_t function = request[1];
  if (received.size() >= 2) {
    if (received[1] == (function | C::kExceptionBit)) return 5;
    if (received[1] != function) return std::nullopt;
  }
  switch (function) {
    case C::kReadRegisters:
      if (request.size() < 8) return std::nullopt;
      return std::min(kLongestFrame, 5 + 2 * (request[4] << 8 | request[5]));
    case C::kWriteRegister:
    case C::kWriteRegisters: return 8;
    case C::kReadMemory:
    case C::kWriteMemory:
      if (request.size() < 7) return std::nullopt;
      return 7 + request[4];
    default: return std::nullopt;
  }
}

}  // namespace Modbus
