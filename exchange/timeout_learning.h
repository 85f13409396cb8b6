#pragma once
// The windows learn a slow controller: when its replies keep coming after the
// reply timeout, the window's exchange waits longer, step by step, up to a bound;
// never less than the configured timeout. (The bench check does not learn: there
// the timeout is a limit the unit must keep.)
#include <cstdint>
#include <optional>
#include <string>

#include "exchange/Modbus_lib.h"

namespace Modbus {

// Late replies seen since the last raise before the timeout is raised again.
inline constexpr int64_t kLateRepliesToLearn = 3;
inline constexpr int32_t kLearnedTimeoutMaxMs = 1000;

struct TimeoutLearning {
  int64_t lateSeen = 0;  // the exchange's count of late replies when last looked at
  int64_t lateSinceRaise = 0;
  // The longest delay among the late replies since the last raise: a reply a busy
  // machine dated short would otherwise set a timeout the controller still misses.
  int64_t longestLateUs = 0;
  int32_t learnedMs = 0;  // 0: nothing learned
};

// The reply timeout in use: the configured one, or the learned one when longer.
int32_t ReplyTimeoutInUseMs(const TimeoutLearning& learning, int32_t configuredMs);

// After a step: counts the late replies the exchange saw, and once enough have
// come, raises the timeout to twice the longest of their delays (in whole 10 ms, at
// least 10 ms above the timeout in use, at most kLearnedTimeoutMaxMs), tells the
// tap, and returns the text for the status line, e.g.
// "контроллер отвечает через ~40 мс: ожидание ответа увеличено до 80 мс".
std::optional<std::string> LearnReplyTimeout(TimeoutLearning& learning, ExchangeState& state, int32_t configuredMs);

}  // namespace Modbus
