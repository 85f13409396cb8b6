#pragma once
// The serial line as the fuzz targets drive it, on the fake port: bytes scheduled to
// reach the port at given times (one character time apart within a frame), handed
// over when their time comes with their own arrival stamps. A closed port loses
// what arrives while it is closed. Every byte handed over is logged with its origin,
// so that a target can tell an adapter's echo from what the controller sent.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "tests/fakes/fake_serial_port.h"

namespace Tests::Fuzz {

enum class Origin : uint8_t { Echo, Device };

struct Arrival {
  int64_t atUs = 0;
  uint8_t byte = 0;
  Origin origin = Origin::Device;
};

struct TimedLine {
  std::deque<Arrival> scheduled;   // in time order
  std::vector<Arrival> delivered;  // every byte the port received, in order
  std::optional<int64_t> lastUs;   // when the port last received a byte

  // `bytes` from fromUs on, one character apart; kept in time order with what is
  // already on its way (an echo and a late reply may interleave, as on a wire).
  void Send(std::span<const uint8_t> bytes, int64_t fromUs, int64_t characterUs, Origin origin) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      const Arrival a{fromUs + static_cast<int64_t>(i) * characterUs, bytes[i], origin};
      const auto at = std::upper_bound(scheduled.begin(), scheduled.end(), a.atUs,
                                       [](int64_t t, const Arrival& s) { return t < s.atUs; });
      scheduled.insert(at, a);
    }
  }

  // Hands the port every byte due by nowUs.
  void Deliver(Tests::Fakes::FakeSerialPort& port, int64_t nowUs) {
    while (!scheduled.empty() && scheduled.front().atUs <= nowUs) {
      const Arrival a = scheduled.front();
      scheduled.pop_front();
      if (!port.open) continue;
      port.QueueAt({a.byte}, a.atUs);
      delivered.push_back(a);
      lastUs = a.atUs;
    }
  }

  // 3.5 characters of silence since the last byte received.
  bool Quiet(int64_t nowUs, int64_t characterUs) const { return !lastUs || 2 * (nowUs - *lastUs) >= 7 * characterUs; }

  std::optional<int64_t> NextUs() const {
    return scheduled.empty() ? std::nullopt : std::optional<int64_t>(scheduled.front().atUs);
  }
};

}  // namespace Tests::Fuzz
