#pragma once
// What the exchange step must know of the line to never talk over the controller:
// how long one character takes (the port tells it at every step), and how long a
// reply may take to begin (the clock's owner sets it). The step reads no clock: it
// is given the time.
#include <cstdint>

namespace Modbus {

// Within the window's 50 ms tick at 9600 (an 8-byte request, its gap and a
// character take 14.3 ms), so a silent controller is still asked again on every tick.
inline constexpr int64_t kDefaultReplyTimeoutUs = 30'000;

struct LinePace {
  // One character on the line (start, data, parity and stop bits); 0: unknown, the
  // line is taken as instant.
  int64_t characterUs = 0;
  // How long the reply's first byte may take beyond the earliest it can come (the
  // request's last byte, its frame gap and one character).
  int64_t replyTimeoutUs = kDefaultReplyTimeoutUs;
};

// n characters on the line, in microseconds.
inline int64_t CharactersUs(const LinePace& pace, int64_t n) { return pace.characterUs * n; }

// The silence that ends an RTU frame: 3.5 characters.
inline int64_t FrameGapUs(const LinePace& pace) { return (pace.characterUs * 7 + 1) / 2; }

}  // namespace Modbus
