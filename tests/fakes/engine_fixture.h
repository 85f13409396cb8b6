#pragma once
// A complete exchange engine on fakes: state, port, window and memory table, plus
// helpers to write frames as on the wire.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "arith/bytes.h"
#include "arith/checksum.h"
#include "exchange/exchange_step.h"
#include "memory/param_table.h"
#include "tests/fakes/fake_main_window.h"
#include "tests/fakes/fake_serial_port.h"

namespace Fakes {

// "01 03 00 C8" → bytes.
inline std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  std::istringstream in(text);
  std::string token;
  while (in >> token) out.push_back(static_cast<uint8_t>(std::stoul(token, nullptr, 16)));
  return out;
}

inline std::string ToHex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The body with its CRC appended, low byte first.
inline std::vector<uint8_t> WithCrc(std::vector<uint8_t> body) {
  const uint16_t crc = *Math::Crc16(body, static_cast<int32_t>(body.size()) - 1);
  body.push_back(Math::ByteOf(crc, 0));
  body.push_back(Math::ByteOf(crc, 1));
  return body;
}

// Positions 0..length of the slot at ring position `index`.
inline std::vector<uint8_t> Slot(const Modbus::TxQueue& q, int index) {
  const auto i = static_cast<size_t>(index % Modbus::kSlotCount);
  return {q.frames[i].begin(), q.frames[i].begin() + q.lengths[i] + 1};
}

struct Engine {
  explicit Engine(const Modbus::Variant& v = Modbus::kFullVariant) : variant(v) { EEPROM::BuildParamTable(params); }

  Modbus::ExchangeState state;
  FakeSerialPort port;
  FakeMainWindow window;
  Modbus::Variant variant;
  EEPROM::ParamTable params;
  Modbus::Link link{state, port, window, variant, params};

  void Step() { Modbus::ExchangeStep(link); }
  std::string LastSent() const { return port.written.empty() ? "" : ToHex(port.written.back()); }
  // Queues a good reply (CRC added) and runs one step.
  void StepWithReply(const std::string& bodyHex) {
    port.Queue(WithCrc(Hex(bodyHex)));
    Step();
  }
};

}  // namespace Fakes
