#pragma once
// The line settings text "speed,parity,data bits,stop bits" (e.g. "9600,n,8,2"),
// as the configuration file gives it. One parser for the port service and the
// simulator, so that both read the same text the same way; each then refuses
// what its own device cannot do.
#include <cstdint>
#include <optional>
#include <string_view>

namespace Module2 {

enum class LineParity { None, Even, Odd, Mark, Space };
enum class LineStopBits { One, OneAndHalf, Two };

struct LineSettings {
  int32_t baud = 9600;
  LineParity parity = LineParity::None;
  int32_t dataBits = 8;
  LineStopBits stopBits = LineStopBits::One;

  bool operator==(const LineSettings&) const = default;
};

// Exactly four comma-separated fields: a positive whole speed, parity n, e, o, m
// or s in either case, 5 to 8 data bits, 1, 1.5 or 2 stop bits. Blanks around a
// field are allowed. Anything else gives no value.
std::optional<LineSettings> ParseLineSettings(std::string_view text);

// One character on the line in half bits (1.5 stop bits count 3): start, data,
// parity and stop bits. The frame gap and the step spacing are counted from it.
int32_t CharacterHalfBits(const LineSettings& line);

}  // namespace Module2
