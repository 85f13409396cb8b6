#pragma once
// A complete exchange engine on fakes: state, port, window and memory table, plus
// helpers to write frames as on the wire.
#include <cstdint>
#include <string>
#include <vector>

#include "exchange/exchange_step.h"
#include "exchange/request_ring.h"
#include "memory/param_table.h"
#include "tests/fakes/fake_main_window.h"
#include "tests/fakes/fake_serial_port.h"
#include "tests/support/frame_crc.h"
#include "tests/support/hex.h"

namespace Tests::Fakes {

// Frames as on the wire, and checksums by the simulator's CRC, not the tool's.
using Tests::Support::Hex;
using Tests::Support::ToHex;
using Tests::Support::WithCrc;

// Positions 0..length of the slot at ring position `index`.
inline std::vector<uint8_t> Slot(const Modbus::TxQueue& q, int index) {
  const auto i = static_cast<size_t>(index % Modbus::kSlotCount);
  std::vector<uint8_t> positions;
  for (size_t p = 0; p <= static_cast<size_t>(q.lengths[i]); ++p) positions.push_back(q.frames(i, p));
  return positions;
}

// Pending requests of the ring, oldest first, as hex positions 0..length.
inline std::vector<std::string> Pending(const Modbus::TxQueue& q) {
  std::vector<std::string> out;
  for (int16_t i = q.readIndex; i != q.writeIndex; i = Modbus::NextSlot(i)) out.push_back(ToHex(Slot(q, i)));
  return out;
}

struct Engine {
  explicit Engine(const Modbus::Variant& v = Modbus::kFullVariant) : variant(v) {
    EEPROM::BuildParamTable(params);
    port.clock = [this] { return link.nowUs; };
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  Modbus::ExchangeState state;
  FakeSerialPort port;
  FakeMainWindow window;
  Modbus::Variant variant;
  EEPROM::ParamTable params;
  Modbus::Link link{state, port, window, variant, params};

  // One tick: 50 ms after the one before, on the test's own clock.
  Modbus::StepReport Step() {
    link.nowUs += 50'000;
    return Modbus::ExchangeStep(link);
  }
  // Bytes that are still arriving when the next step comes.
  void Arriving(const std::vector<uint8_t>& bytes) { port.QueueAt(bytes, link.nowUs + 50'000); }
  std::string LastSent() const { return port.written.empty() ? "" : ToHex(port.written.back()); }
  // Sends a request (hex of positions 1..n, queued behind whatever is pending) and
  // steps until it is on the line.
  void Ask(const std::string& positionsHex) {
    Modbus::PublishRequest(state.txQueue, Hex("00 " + positionsHex));
    Step();
  }
  // Queues a good reply (CRC added) and runs one step.
  void StepWithReply(const std::string& bodyHex) {
    port.Queue(WithCrc(Hex(bodyHex)));
    Step();
  }
};

}  // namespace Tests::Fakes
