/*
 * Strict parsers for numbers, versions and on/off switches, with no signs, spaces or trailing text
 * allowed.
 */
#include "sim/parse.h"

namespace Sim {

std::optional<uint32_t> ParseUnsigned(std::string_view text, uint32_t max) {
  unsigned base = 10;
  // The 0x prefix counts only with digits after it, so "0x" alone is read as decimal and fails on
  // the x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // More than ten digits fails even with leading zeros, so "00000000001" is refused.
  if (text.empty() || text.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
    value = value * base + digit;
    if (value > max) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

std::optional<uint16_t> ParseVersion(std::string_view text) {
  const auto dot = text.find('.');
  if (dot == std::string_view::npos) {
    const auto word = ParseUnsigned(text, 0xFFFF);
    if (!word) return std::nullopt;
    return static_cast<uint16_t>(*word);
  }
  const auto major = ParseUnsigned(text.substr(0, dot), 255);
  const auto minor = ParseUnsigned(text.substr(dot + 1), 255);
  if (!major || !minor) return std::nullopt;
  // Example: "1.2" gives 0x0102 = 258, and "1.2.3" fails because "2.3" is not a number.
  return static_cast<uint16_t>((*major << 8) | *minor);
}

std::optional<bool> ParseOnOff(std::string_view text) {
  // The match is exact and case-sensitive, so "On" fails.
  if (text == "on") return true;
  if (text == "off") return false;
  return std::nullopt;
}

}  // namespace Sim
