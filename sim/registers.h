// The controller's holding registers 200..207 (200..205 for the reduced I/O
// controller), kept in a libmodbus mapping so modbus_reply can serve them.
#pragma once

#include <cstdint>

#include <modbus/modbus.h>

namespace Sim {

class Registers {
 public:
  static constexpr uint16_t kFirst = 200;
  static constexpr uint16_t kInputs = 200;       // discrete inputs, bits 0..5
  static constexpr uint16_t kStatus = 201;       // status word
  static constexpr uint16_t kOutputs = 202;      // discrete outputs, bits 0..9
  static constexpr uint16_t kTransaction = 203;  // transaction number written by the tool
  static constexpr uint16_t kAnalog = 204;       // analog outputs 204, 205 (full controller)

  // ioVariant: the reduced controller whose versions sit in 204..205.
  explicit Registers(bool ioVariant);
  ~Registers();
  Registers(const Registers&) = delete;
  Registers& operator=(const Registers&) = delete;

  bool Valid() const { return mapping_ != nullptr; }
  uint16_t Count() const { return count_; }
  uint16_t ProtocolRegister() const { return static_cast<uint16_t>(kFirst + count_ - 2); }
  uint16_t SoftwareRegister() const { return static_cast<uint16_t>(kFirst + count_ - 1); }

  // Whether registers first..first+n-1 all exist (read) or may be written by a master.
  bool Readable(uint32_t first, uint32_t n) const;
  bool Writable(uint32_t first, uint32_t n) const;

  uint16_t Get(uint16_t reg) const;
  void Set(uint16_t reg, uint16_t value);  // ignored outside the block

  modbus_mapping_t* Mapping() { return mapping_; }

 private:
  uint16_t count_;
  modbus_mapping_t* mapping_;
};

}  // namespace Sim
