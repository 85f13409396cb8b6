#include "sim/eeprom.h"

namespace Sim {

namespace {

constexpr uint8_t kIllegalAddress = 2;
constexpr uint8_t kIllegalValue = 3;

}  // namespace

Eeprom::Eeprom(uint8_t storedAddress) {
  cells_.fill(0xFF);  // erased cells
  cells_[kAddressCell] = storedAddress;
}

Eeprom::Result Eeprom::Reply(uint32_t address, uint32_t count) const {
  Result r;
  r.data.reserve(3 + count);
  r.data.push_back(static_cast<uint8_t>(address >> 8));
  r.data.push_back(static_cast<uint8_t>(address & 0xFF));
  r.data.push_back(static_cast<uint8_t>(count));
  for (uint32_t i = 0; i < count; ++i) r.data.push_back(cells_[address + i]);
  return r;
}

// Request: address hi, address lo, count.
Eeprom::Result Eeprom::Read(std::span<const uint8_t> pdu) const {
  if (pdu.size() != 3) return {kIllegalValue, {}};
  const uint32_t address = (uint32_t{pdu[0]} << 8) | pdu[1];
  const uint32_t count = pdu[2];
  if (count > kMaxCount) return {kIllegalValue, {}};
  if (address >= kSize || address + count > kSize) return {kIllegalAddress, {}};
  return Reply(address, count);
}

// Request: address hi, address lo, n, n data bytes. The reply carries the data as now stored.
Eeprom::Result Eeprom::Write(std::span<const uint8_t> pdu) {
  if (pdu.size() < 3) return {kIllegalValue, {}};
  const uint32_t address = (uint32_t{pdu[0]} << 8) | pdu[1];
  const uint32_t count = pdu[2];
  if (pdu.size() != 3 + count || count > kMaxCount) return {kIllegalValue, {}};
  if (address >= kSize || address + count > kSize) return {kIllegalAddress, {}};
  for (uint32_t i = 0; i < count; ++i) cells_[address + i] = pdu[3 + i];
  return Reply(address, count);
}

}  // namespace Sim
