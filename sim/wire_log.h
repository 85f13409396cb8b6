// The wire log on standard output: one line per event, flushed at once, so a
// test reading the simulator's output sees the line as it happens.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace Sim {

// "<seconds.microseconds> TAG AA BB CC" (CLOCK_MONOTONIC, hex in capitals). The
// time is now, or `at` when given: the moment the simulator acted on, so that
// the log's gaps are the gaps it kept.
void LogBytes(std::string_view tag, std::span<const uint8_t> bytes, size_t more = 0,
              std::optional<std::chrono::steady_clock::time_point> at = {});
// "<seconds.microseconds> TAG text"
void LogText(std::string_view tag, std::string_view text);

}  // namespace Sim
