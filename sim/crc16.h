// Modbus RTU checksum for the simulator, its own on purpose: it does not use the
// tool's checksum (arith/), so the simulator stays an independent judge of the
// frames the tool builds.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace Sim {

// CRC-16/MODBUS: initial 0xFFFF, reflected polynomial 0xA001, no final XOR.
inline uint16_t Crc16(std::span<const uint8_t> bytes) {
  uint16_t crc = 0xFFFF;
  for (const uint8_t b : bytes) {
    crc ^= b;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1U) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001U) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

// True when the last two bytes are the checksum (low byte first) of the rest.
inline bool CrcMatches(std::span<const uint8_t> frame) {
  if (frame.size() < 3) return false;
  const uint16_t crc = Crc16(frame.first(frame.size() - 2));
  return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
}

// Replaces the last two bytes of a complete frame with the checksum of the rest.
inline void RefreshCrc(std::vector<uint8_t>& frame) {
  if (frame.size() < 3) return;
  const uint16_t crc = Crc16(std::span(frame).first(frame.size() - 2));
  frame[frame.size() - 2] = static_cast<uint8_t>(crc & 0xFF);
  frame[frame.size() - 1] = static_cast<uint8_t>(crc >> 8);
}

}  // namespace Sim
