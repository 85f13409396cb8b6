// The controller's 256-byte EEPROM and the user-defined functions 100 (read)
// and 101 (write) that reach it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace Sim {

class Eeprom {
 public:
  static constexpr uint32_t kSize = 256;
  static constexpr uint16_t kAddressCell = 10;  // the controller's stored Modbus address
  static constexpr uint8_t kMaxCount = 80;      // longest read or write the controller accepts

  // Outcome of one memory request: a Modbus exception code, or (exception 0)
  // the reply's bytes after the function code: address hi, lo, count, data.
  struct Result {
    uint8_t exception = 0;
    std::vector<uint8_t> data;
  };

  explicit Eeprom(uint8_t storedAddress);

  // pdu: the request bytes after the function code, without the checksum.
  Result Read(std::span<const uint8_t> pdu) const;
  Result Write(std::span<const uint8_t> pdu);

  uint8_t Peek(uint8_t address) const { return cells_[address]; }
  void Poke(uint8_t address, uint8_t value) { cells_[address] = value; }

 private:
  Result Reply(uint32_t address, uint32_t count) const;

  std::array<uint8_t, kSize> cells_{};
};

}  // namespace Sim
