#include "sim/registers.h"

namespace Sim {

Registers::Registers(bool ioVariant)
    : count_(ioVariant ? 6 : 8), mapping_(modbus_mapping_new_start_address(0, 0, 0, 0, kFirst, count_, 0, 0)) {}

Registers::~Registers() {
  if (mapping_) modbus_mapping_free(mapping_);
}

bool Registers::Readable(uint32_t first, uint32_t n) const {
  return n >= 1 && first >= kFirst && first + n <= uint32_t{kFirst} + count_;
}

bool Registers::Writable(uint32_t first, uint32_t n) const {
  // Inputs, status and versions belong to the controller; outputs, the
  // transaction number and the analog outputs are the master's to write.
  const uint32_t lastWritable = count_ == 8 ? kAnalog + 1 : kTransaction;
  return n >= 1 && first >= kOutputs && first + n - 1 <= lastWritable;
}

uint16_t Registers::Get(uint16_t reg) const {
  if (!mapping_ || !Readable(reg, 1)) return 0;
  return mapping_->tab_registers[reg - kFirst];
}

void Registers::Set(uint16_t reg, uint16_t value) {
  if (mapping_ && Readable(reg, 1)) mapping_->tab_registers[reg - kFirst] = value;
}

}  // namespace Sim
