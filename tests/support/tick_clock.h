#pragma once
// The time of an exchange step that a test paces by events: at least a 50 ms tick
// after the step before, and 50 ms after everything the test has seen so far, so
// every byte that reached the port came a whole tick before the step.
#include <algorithm>
#include <cstdint>

#include "port/monotonic_clock.h"

namespace Tests::Support {

struct TickClock {
  int64_t nowUs = 0;
  int64_t Next() {
    nowUs = std::max(nowUs, Port::MonotonicMicros()) + 50'000;
    return nowUs;
  }
};

}  // namespace Tests::Support
