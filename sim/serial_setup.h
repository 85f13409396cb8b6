// The simulator's line: the settings text narrowed to what libmodbus can set up,
// and the frame gap it implies.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace Sim {

// The line in libmodbus' terms.
struct SerialSetup {
  int baud = 9600;
  char parity = 'N';  // 'N', 'E' or 'O', as libmodbus wants it
  int dataBits = 8;
  int stopBits = 2;
};

// The text as the tool reads it (the shared parser), narrowed to what libmodbus
// and termios can set up: a standard speed, no mark or space parity, whole stop
// bits. nullopt otherwise.
std::optional<SerialSetup> ParseSerialSetup(std::string_view text);

// Line silence that ends a frame: 3.5 characters, fixed at 1.75 ms above 19200 baud.
std::chrono::microseconds FrameGap(const SerialSetup& settings);

// One character on the line: start, data, parity and stop bits at the speed.
std::chrono::nanoseconds CharacterTime(const SerialSetup& settings);

}  // namespace Sim
