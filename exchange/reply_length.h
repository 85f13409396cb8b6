#pragma once
// How long a complete reply is, known from the request it answers: a read of n
// registers 5 + 2n bytes, a write 8, the memory functions 7 + n; an exception 5.
#include <cstdint>
#include <optional>
#include <span>

namespace Modbus {

// `request`: the framed request, address to checksum. `received`: the reply's
// bytes so far. None while the length cannot be told (an unknown function, or a
// reply of another function than asked): such a reply ends when the line falls silent.
std::optional<int32_t> ExpectedReplyLength(std::span<const uint8_t> request, std::span<const uint8_t> received);

}  // namespace Modbus
