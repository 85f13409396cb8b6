#include "sim/wire_log.h"

#include <cstdio>
#include <ctime>
#include <string>

namespace Sim {

namespace {

std::string Stamp(std::string_view tag, std::optional<std::chrono::steady_clock::time_point> at = {}) {
  timespec ts{};
  if (at) {
    // The steady clock is CLOCK_MONOTONIC on Linux.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at->time_since_epoch()).count();
    ts.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  } else {
    clock_gettime(CLOCK_MONOTONIC, &ts);
  }
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%lld.%06ld ", static_cast<long long>(ts.tv_sec), ts.tv_nsec / 1000);
  std::string line(buffer);
  line += tag;
  return line;
}

void Emit(std::string line) {
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

void LogBytes(std::string_view tag, std::span<const uint8_t> bytes, size_t more,
              std::optional<std::chrono::steady_clock::time_point> at) {
  static const char digits[] = "0123456789ABCDEF";
  std::string line = Stamp(tag, at);
  line.reserve(line.size() + bytes.size() * 3 + 16);
  for (const uint8_t b : bytes) {
    line += ' ';
    line += digits[b >> 4];
    line += digits[b & 0x0F];
  }
  if (more > 0) line += " +" + std::to_string(more);
  Emit(std::move(line));
}

void LogText(std::string_view tag, std::string_view text) {
  std::string line = Stamp(tag);
  line += ' ';
  line += text;
  Emit(std::move(line));
}

}  // namespace Sim
