// Strict parsing of the small words used on the command line and on stdin.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace Sim {

// Decimal, or hexadecimal with a 0x prefix; nullopt if malformed or above max.
std::optional<uint32_t> ParseUnsigned(std::string_view text, uint32_t max);

// "MAJOR.MINOR" (each 0..255, decimal) as high/low byte, or a plain 16-bit word.
std::optional<uint16_t> ParseVersion(std::string_view text);

// "on" or "off".
std::optional<bool> ParseOnOff(std::string_view text);

}  // namespace Sim
