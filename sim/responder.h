// The controller's side of one exchange: a received frame in, the reply to
// send (if any) out. Standard functions go through modbus_reply; functions 100
// and 101 and every exception are raw frames.
#pragma once

#include "sim/eeprom.h"
#include "sim/faults.h"
#include "sim/modbus_line.h"
#include "sim/registers.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace Sim {

class Responder {
 public:
  Responder(uint8_t address, Registers& registers, Eeprom& eeprom, const Faults& faults, ModbusLine& line)
      : address_(address), registers_(registers), eeprom_(eeprom), faults_(faults), line_(line) {}

  // frame: a complete frame whose checksum has been checked. nullopt: no reply
  // (another slave's frame, a broadcast, or the silence fault).
  std::optional<std::vector<uint8_t>> Answer(std::span<const uint8_t> frame);

 private:
  std::vector<uint8_t> Exception(uint8_t function, uint8_t code);
  std::vector<uint8_t> Standard(std::span<const uint8_t> frame);
  std::vector<uint8_t> Memory(std::span<const uint8_t> frame);
  void ApplyRig();

  uint8_t address_;
  Registers& registers_;
  Eeprom& eeprom_;
  const Faults& faults_;
  ModbusLine& line_;
};

}  // namespace Sim
