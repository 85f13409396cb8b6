#pragma once
// The clock's owner as the fuzz targets play it: the window, whose timer runs an
// exchange step every 50 ms and then the check or search; or the bench, paced by the
// line, which runs a step when the time the last one asked for comes or when bytes
// arrive, and the check or search between taking a reply in and sending the next.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "exchange/exchange_step.h"
#include "tests/fuzz/timed_line.h"

namespace Tests::Fuzz {

inline constexpr int64_t kTickUs = 50'000;
// The bench looks again this often when no step asked for a time.
inline constexpr int64_t kIdleLookUs = 50'000;

// One step; `after` runs the check or search and says whether it goes on.
template <typename After>
Modbus::StepReport OwnerStep(Modbus::Link& link, bool paced, After after) {
  if (!paced) {
    const Modbus::StepReport report = Modbus::ExchangeStep(link);
    after();
    return report;
  }
  Modbus::StepReport report = Modbus::TakeReply(link);
  if (link.state.Watch.phase != Modbus::LinePhase::Awaiting && after()) report = Modbus::SendWhenQuiet(link);
  return report;
}

// When the next step runs: the next tick; or on the bench the time the step asked
// for, in whole milliseconds as its timer counts, or when the port tells of bytes
// that arrived (`latencyUs` late), whichever is first.
inline int64_t NextStepUs(int64_t nowUs, const std::optional<int64_t>& wakeUs, bool paced, const TimedLine& line,
                          int64_t latencyUs) {
  if (!paced) return nowUs + kTickUs;
  int64_t next = wakeUs ? nowUs + (std::max<int64_t>(*wakeUs - nowUs, 0) + 999) / 1000 * 1000 : nowUs + kIdleLookUs;
  if (const auto arrival = line.NextUs()) next = std::min(next, *arrival + latencyUs);
  return std::max(next, nowUs);
}

}  // namespace Tests::Fuzz
