#pragma once
// The monotonic clock of the exchange monitor and of the port's arrival stamps,
// in microseconds.
#include <chrono>
#include <cstdint>

namespace Port {

inline int64_t MonotonicMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace Port
