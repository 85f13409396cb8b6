#include "sim/responder.h"

namespace Sim {

namespace {

constexpr uint8_t kReadHolding = 3;
constexpr uint8_t kWriteSingle = 6;
constexpr uint8_t kWriteMultiple = 16;
constexpr uint8_t kReadMemory = 100;
constexpr uint8_t kWriteMemory = 101;

constexpr uint8_t kIllegalFunction = 1;
constexpr uint8_t kIllegalAddress = 2;
constexpr uint8_t kIllegalValue = 3;

uint16_t Word(std::span<const uint8_t> frame, size_t at) {
  return static_cast<uint16_t>((frame[at] << 8) | frame[at + 1]);
}

}  // namespace

std::optional<std::vector<uint8_t>> Responder::Answer(std::span<const uint8_t> frame) {
  // Address, function and checksum at least; broadcasts and other slaves get nothing.
  if (frame.size() < 4 || frame[0] != address_ || faults_.silence) return std::nullopt;
  const uint8_t function = frame[1];
  if (faults_.exceptionCode != 0) return Exception(function, faults_.exceptionCode);
  switch (function) {
    case kReadHolding:
    case kWriteSingle:
    case kWriteMultiple: return Standard(frame);
    case kReadMemory: return Memory(frame);
    case kWriteMemory:
      if (faults_.eepromIgnoresWrites) return std::nullopt;
      return Memory(frame);
    default:
      // Not handed to modbus_reply: it would sleep through its response time-out first.
      return Exception(function, kIllegalFunction);
  }
}

std::vector<uint8_t> Responder::Exception(uint8_t function, uint8_t code) {
  const uint8_t raw[] = {address_, static_cast<uint8_t>(function | 0x80), code};
  return line_.Raw(raw);
}

// Checked here in full, so modbus_reply only ever sees well-formed requests
// inside the register block and never takes one of its own error paths.
std::vector<uint8_t> Responder::Standard(std::span<const uint8_t> frame) {
  const uint8_t function = frame[1];
  switch (function) {
    case kReadHolding: {
      if (frame.size() != 8) return Exception(function, kIllegalValue);
      const uint16_t first = Word(frame, 2);
      const uint16_t count = Word(frame, 4);
      if (count < 1 || count > MODBUS_MAX_READ_REGISTERS) return Exception(function, kIllegalValue);
      if (!registers_.Readable(first, count)) return Exception(function, kIllegalAddress);
      break;
    }
    case kWriteSingle:
      if (frame.size() != 8) return Exception(function, kIllegalValue);
      if (!registers_.Writable(Word(frame, 2), 1)) return Exception(function, kIllegalAddress);
      break;
    default: {  // kWriteMultiple: address, quantity, byte count, values, checksum
      if (frame.size() < 9) return Exception(function, kIllegalValue);
      const uint16_t first = Word(frame, 2);
      const uint16_t count = Word(frame, 4);
      const uint8_t bytes = frame[6];
      if (count < 1 || count > MODBUS_MAX_WRITE_REGISTERS || bytes != 2 * count || frame.size() != 9u + bytes)
        return Exception(function, kIllegalValue);
      if (!registers_.Writable(first, count)) return Exception(function, kIllegalAddress);
      break;
    }
  }
  std::vector<uint8_t> reply = line_.Reply(frame, registers_.Mapping());
  if (function != kReadHolding) ApplyRig();
  return reply;
}

// Outputs as the rig's faults leave them, and the inputs wired to them.
void Responder::ApplyRig() {
  uint16_t outputs = registers_.Get(Registers::kOutputs);
  if (faults_.stuckOutput >= 1 && faults_.stuckOutput <= 10)
    outputs = static_cast<uint16_t>(outputs & ~(1u << (faults_.stuckOutput - 1)));
  registers_.Set(Registers::kOutputs, outputs);
  bool wired = false;
  uint16_t inputs = 0;
  for (size_t k = 0; k < faults_.loopback.size(); ++k) {
    const int input = faults_.loopback[k];
    if (input < 1 || input > 6) continue;
    wired = true;
    if ((outputs >> k & 1) != 0) inputs = static_cast<uint16_t>(inputs | 1u << (input - 1));
  }
  if (!wired) return;
  if (faults_.deadInput >= 1 && faults_.deadInput <= 6)
    inputs = static_cast<uint16_t>(inputs & ~(1u << (faults_.deadInput - 1)));
  registers_.Set(Registers::kInputs, inputs);
}

std::vector<uint8_t> Responder::Memory(std::span<const uint8_t> frame) {
  const uint8_t function = frame[1];
  const auto pdu = frame.subspan(2, frame.size() - 4);  // after the function code, before the checksum
  const Eeprom::Result result = function == kReadMemory ? eeprom_.Read(pdu) : eeprom_.Write(pdu);
  if (result.exception != 0) return Exception(function, result.exception);
  std::vector<uint8_t> raw{address_, function};
  raw.insert(raw.end(), result.data.begin(), result.data.end());
  return line_.Raw(raw);
}

}  // namespace Sim
