// The window learns a slow controller from its late replies: after three, the
// timeout becomes twice the longest of their delays, within its bounds, and the
// status line names it.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "exchange/Modbus_lib.h"
#include "exchange/timeout_learning.h"

namespace {

struct LearningCase {
  const char* name;
  int32_t configuredMs;
  std::vector<int64_t> lateDelaysUs;  // one step a late reply
  int32_t learnedMs;                  // 0: nothing learned
  const char* text;                   // the last step's status text, "" for none
};

void PrintTo(const LearningCase& c, std::ostream* os) { *os << c.name; }

class Learning : public testing::TestWithParam<LearningCase> {};

TEST_P(Learning, RaisesToTwiceTheLongestDelayWithinItsBounds) {
  const LearningCase& c = GetParam();
  Modbus::ExchangeState state;
  Modbus::TimeoutLearning learning;
  std::optional<std::string> text;
  for (const int64_t delayUs : c.lateDelaysUs) {
    ++state.Strays.late;
    state.Strays.lastLateDelayUs = delayUs;
    text = Modbus::LearnReplyTimeout(learning, state, c.configuredMs);
    EXPECT_EQ(Modbus::LearnReplyTimeout(learning, state, c.configuredMs), std::nullopt)
        << "a step without a new late reply learns nothing";
  }
  EXPECT_EQ(learning.learnedMs, c.learnedMs);
  EXPECT_EQ(text.value_or(""), c.text);
  EXPECT_EQ(Modbus::ReplyTimeoutInUseMs(learning, c.configuredMs), std::max(c.configuredMs, c.learnedMs));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Learning,
    testing::Values(LearningCase{"TwoLateRepliesAreNotEnough", 30, {41'000, 42'000}, 0, ""},
                    LearningCase{"ThreeLearnTwiceTheDelay",
                                 30,
                                 {40'200, 40'100, 40'300},
                                 90,
                                 "контроллер отвечает через ~40 мс: ожидание ответа увеличено до 90 мс"},
                    // One reply dated short by a busy machine does not set a timeout the
                    // controller still misses.
                    LearningCase{"OneDatedShortDoesNotLower",
                                 30,
                                 {40'000, 40'000, 0},
                                 80,
                                 "контроллер отвечает через ~40 мс: ожидание ответа увеличено до 80 мс"},
                    LearningCase{"AtLeastTenAboveTheTimeoutInUse",
                                 100,
                                 {45'000, 45'000, 45'000},
                                 110,
                                 "контроллер отвечает через ~45 мс: ожидание ответа увеличено до 110 мс"},
                    LearningCase{"NeverBeyondTheBound",
                                 30,
                                 {900'000, 900'000, 900'000},
                                 Modbus::kLearnedTimeoutMaxMs,
                                 "контроллер отвечает через ~900 мс: ожидание ответа увеличено до 1000 мс"},
                    LearningCase{"TheNextRaiseCountsOnlyItsOwnReplies",
                                 30,
                                 {40'000, 40'000, 40'000, 60'000, 30'000, 50'000},
                                 120,
                                 "контроллер отвечает через ~60 мс: ожидание ответа увеличено до 120 мс"}),
    [](const testing::TestParamInfo<LearningCase>& info) { return std::string(info.param.name); });

}  // namespace
