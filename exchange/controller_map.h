#pragma once
// The VTK controller as the tool sees it: function codes, registers and bit
// counts, for the code that names or explains frames.
#include <cstdint>

namespace Modbus::Controller {

// Function codes the tool sends.
inline constexpr uint8_t kReadRegisters = 3;
inline constexpr uint8_t kWriteRegister = 6;
inline constexpr uint8_t kWriteRegisters = 16;
inline constexpr uint8_t kReadMemory = 100;
inline constexpr uint8_t kWriteMemory = 101;
// A reply's function code with this bit set is an exception reply.
inline constexpr uint8_t kExceptionBit = 0x80;

// Holding registers.
inline constexpr int32_t kStatusBlock = 200;  // first register of the status poll; bit i = input i + 1
inline constexpr int32_t kOutputs = 202;      // bit i = output i + 1
inline constexpr int32_t kTransaction = 203;  // running transaction number
inline constexpr int32_t kAnalogFirst = 204;  // 4-20 mA output 1 (full program); output 2 at 205

inline constexpr int kInputCount = 6;
inline constexpr int kOutputCount = 10;
inline constexpr int kAnalogCount = 2;

// 4-20 mA outputs: count 0 is 4 mA, each count adds this much.
inline constexpr double kAnalogOffsetMa = 4.0;
inline constexpr double kAnalogStepMa = 0.00024414;

}  // namespace Modbus::Controller
