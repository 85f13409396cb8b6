#pragma once
// Frames as the tests write and print them: hex byte lists as on the wire, "01 03 00 C8".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tests::Support {

// "01 03 00 C8" (or "010300C8") -> bytes. Test input only: a character that is not
// a hex digit or a space ends the list.
inline std::vector<uint8_t> Hex(std::string_view text) {
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t' || text[i] == '\n') {
      ++i;
      continue;
    }
    const int high = digit(text[i]);
    if (high < 0) break;
    const int low = i + 1 < text.size() ? digit(text[i + 1]) : -1;
    if (low < 0) {  // a lone digit: one byte
      out.push_back(static_cast<uint8_t>(high));
      ++i;
      continue;
    }
    out.push_back(static_cast<uint8_t>(high << 4 | low));
    i += 2;
  }
  return out;
}

// Bytes -> "01 03 00 C8": upper-case pairs, one space apart.
inline std::string ToHex(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

}  // namespace Tests::Support
