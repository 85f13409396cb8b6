#include "exchange/timeout_learning.h"

#include <algorithm>
#include <utility>

#include "exchange/traffic_tap.h"

namespace Modbus {

int32_t ReplyTimeoutInUseMs(const TimeoutLearning& learning, int32_t configuredMs) {
  return std::max(learning.learnedMs, configuredMs);
}

std::optional<std::string> LearnReplyTimeout(TimeoutLearning& learning, ExchangeState& state, int32_t configuredMs) {
  const int64_t late = state.Strays.late;
  if (late < learning.lateSeen) learning.lateSeen = late;  // a fresh exchange state
  if (late > learning.lateSeen) learning.longestLateUs = std::max(learning.longestLateUs, state.Strays.lastLateDelayUs);
  learning.lateSinceRaise += late - learning.lateSeen;
  learning.lateSeen = late;
  const int32_t inUse = ReplyTimeoutInUseMs(learning, configuredMs);
  if (learning.lateSinceRaise < kLateRepliesToLearn || inUse >= kLearnedTimeoutMaxMs) return std::nullopt;
  learning.lateSinceRaise = 0;
  const int64_t delayUs = std::exchange(learning.longestLateUs, 0);
  const int64_t delayMs = (delayUs + 999) / 1000;
  const int64_t doubled = (2 * delayMs + 9) / 10 * 10;
  learning.learnedMs = static_cast<int32_t>(std::clamp<int64_t>(doubled, inUse + 10, kLearnedTimeoutMaxMs));
  if (state.Tap != nullptr) state.Tap->ReplyTimeoutRaised(delayUs, int64_t{learning.learnedMs} * 1000);
  return "контроллер отвечает через ~" + std::to_string((delayUs + 500) / 1000) + " мс: ожидание ответа увеличено до " +
         std::to_string(learning.learnedMs) + " мс";
}

}  // namespace Modbus
