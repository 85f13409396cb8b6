// The serial device, opened and configured by libmodbus. libmodbus' output is
// captured through a pipe instead of going straight to the device, so that
// every reply can be logged and put through the fault injection first.
#pragma once

#include "sim/serial_setup.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <modbus/modbus.h>

namespace Sim {

class ModbusLine {
 public:
  // nullptr and a message in 'error' if the device cannot be opened.
  static std::unique_ptr<ModbusLine> Open(const std::string& device, const SerialSetup& settings, uint8_t address,
                                          std::string& error);
  ~ModbusLine();
  ModbusLine(const ModbusLine&) = delete;
  ModbusLine& operator=(const ModbusLine&) = delete;

  // The device, non-blocking, for reading requests.
  int Fd() const { return device_; }

  // The reply modbus_reply builds for a complete request (checksum included).
  std::vector<uint8_t> Reply(std::span<const uint8_t> request, modbus_mapping_t* mapping);
  // A frame of slave address, function code and data, with the checksum appended by libmodbus.
  std::vector<uint8_t> Raw(std::span<const uint8_t> frame);

  // Writes bytes to the device, waiting at most a short while if its buffer is full.
  bool Write(std::span<const uint8_t> bytes);

 private:
  ModbusLine() = default;
  std::vector<uint8_t> TakeCaptured();

  modbus_t* ctx_ = nullptr;
  int device_ = -1;
  int captureRead_ = -1;
  int captureWrite_ = -1;
};

}  // namespace Sim
