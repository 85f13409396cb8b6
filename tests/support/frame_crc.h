#pragma once
// Frames with their Modbus checksum, computed by the simulator's own CRC: the
// tests judge the tool's checksum with code that shares nothing with it.
#include <cstdint>
#include <vector>

#include "sim/crc16.h"

namespace Tests::Support {

// The body with its checksum appended, low byte first.
inline std::vector<uint8_t> WithCrc(std::vector<uint8_t> body) {
  const uint16_t crc = Sim::Crc16(body);
  body.push_back(static_cast<uint8_t>(crc & 0xFF));
  body.push_back(static_cast<uint8_t>(crc >> 8));
  return body;
}

// True when the last two bytes are the checksum of the rest.
inline bool CrcOk(const std::vector<uint8_t>& frame) { return Sim::CrcMatches(frame); }

}  // namespace Tests::Support
