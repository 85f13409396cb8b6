#pragma once
// How long the check waits, by default, for a reply to begin after its request has
// left: controllers that write their EEPROM before answering, or sit behind a
// gateway, take 10 to 50 ms; a good one is never waited on this long.
#include <cstdint>

namespace Check {

inline constexpr int32_t kDefaultReplyTimeoutMs = 100;

// The search asks 127 addresses a speed: beyond the earliest a reply can come (the
// request's frame gap and a character), it waits long enough for a controller that
// answers 40 ms after the request, and no longer: 7.4 s a speed at 9600.
inline constexpr int32_t kSearchReplyTimeoutMs = 40;

}  // namespace Check
