#pragma once
// How long the check waits, by default, for a reply to begin after its request has
// left: controllers that write their EEPROM before answering, or sit behind a
// gateway, take 10 to 50 ms; a good one is never waited on this long.
#include <cstdint>

namespace Check {

inline constexpr int32_t kDefaultReplyTimeoutMs = 100;

// The search asks 127 addresses a speed: it waits long enough for a controller that
// answers 40 ms late, and no longer.
inline constexpr int32_t kSearchReplyTimeoutMs = 45;

}  // namespace Check
