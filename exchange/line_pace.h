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

// A reply that has begun is judged incomplete only once the line has been quiet
// since its last byte for the frame gap and this much more: USB adapters pass bytes
// on in bursts, after a latency of their own, and a busy machine reads them late.
inline constexpr int64_t kBurstMarginUs = 50'000;
// Bytes of no known shape (no reply length follows from the request) end after the
// frame gap and this much quiet.
inline constexpr int64_t kQuietMarginUs = 20'000;
// After a request went unanswered, the next one to the same unit first waits for its
// late reply, so that the late reply cannot pass for the next one's: as long as the
// reply timeout, at most kLateGuardMaxUs, and longer (up to kLateGuardLimitUs) once
// late replies were seen to come later than that.
inline constexpr int64_t kLateGuardMaxUs = 100'000;
inline constexpr int64_t kLateGuardLimitUs = 1'000'000;

struct LinePace {
  // One character on the line (start, data, parity and stop bits); 0: unknown, the
  // line is taken as instant.
  int64_t characterUs = 0;
  // How long the reply's first byte may take beyond the earliest it can come (the
  // request's last byte, its frame gap and one character).
  int64_t replyTimeoutUs = kDefaultReplyTimeoutUs;
  // After an unanswered request, the next one to the same unit waits for its late
  // reply first. The windows turn it off to keep their tick (they learn a slow
  // controller instead); the bench check, paced by the line, keeps it.
  bool lateGuard = true;
};

// n characters on the line, in microseconds.
inline int64_t CharactersUs(const LinePace& pace, int64_t n) { return pace.characterUs * n; }

// The silence that ends an RTU frame: 3.5 characters.
inline int64_t FrameGapUs(const LinePace& pace) { return (pace.characterUs * 7 + 1) / 2; }

}  // namespace Modbus
