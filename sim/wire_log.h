// The wire log on standard output: one line per event, flushed at once, so a
// test reading the simulator's output sees the line as it happens.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vtksim {

// "<seconds.microseconds> TAG AA BB CC" (CLOCK_MONOTONIC, hex in capitals).
void logBytes(std::string_view tag, std::span<const uint8_t> bytes, size_t more = 0);
// "<seconds.microseconds> TAG text"
void logText(std::string_view tag, std::string_view text);

} // namespace vtksim
