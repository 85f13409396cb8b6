// The check's steps against a fake controller on the fake port: each step's
// verdicts, a reply lost in each step, a stop in each step (outputs left off, the
// stored address never written with another value), and the user's requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "check/check_engine.h"
#include "exchange/user_requests.h"
#include "tests/unit/check/check_bench.h"

namespace {

using Check::Answer;
using Check::StepId;
using Tests::Checks::CheckBench;

// Every run of the check leaves the same traces, whatever its outcome.
void ExpectLeftSafe(const CheckBench& b) {
  const auto outputs = b.WritesTo(Modbus::Controller::kOutputs);
  if (!outputs.empty()) {
    EXPECT_EQ(outputs.back(), 0) << "the outputs are left on";
  }
  for (int32_t reg : {Modbus::Controller::kAnalogFirst, Modbus::Controller::kAnalogFirst + 1}) {
    const auto analog = b.WritesTo(reg);
    if (!analog.empty()) {
      EXPECT_EQ(analog.back(), 0) << "analog output " << reg << " left above 4 mA";
    }
  }
  for (int32_t value : b.StoredAddressWrites()) {
    EXPECT_EQ(value, 1) << "the stored address was changed";
  }
  EXPECT_EQ(b.controller.storedAddress, 1);
}

struct Outcomes {
  const char* name;
  std::function<void(CheckBench&, Check::CheckOptions&)> setup;
  const char* verdicts;  // Связь / Версии / Выходы / Входы / Аналоговые выходы / Память
  const char* note = "";  // a fault the record must name
  bool io = false;        // the reduced program (no analog panel, status block of 6)
};

class StepOutcomes : public testing::TestWithParam<Outcomes> {};

TEST_P(StepOutcomes, EachStepJudgedAndTheControllerLeftAsFound) {
  const Outcomes& c = GetParam();
  CheckBench b(c.io ? Modbus::kIoVariant : Modbus::kFullVariant);
  Check::CheckOptions options;
  options.attended = false;
  options.analogOutputs = b.e.variant.hasAnalogPanel;
  c.setup(b, options);
  b.Start(options);
  ASSERT_TRUE(b.RunToEnd()) << b.Verdicts();
  EXPECT_EQ(b.Verdicts(), c.verdicts);
  std::string notes;
  for (const auto& s : b.state.steps) notes += s.note + "\n";
  EXPECT_NE(notes.find(c.note), std::string::npos) << notes;
  const bool failed = std::string(c.verdicts).find("Не годен") != std::string::npos;
  EXPECT_EQ(Check::OverallVerdict(b.state), failed ? Check::Verdict::Failed : Check::Verdict::Passed);
  ExpectLeftSafe(b);
  EXPECT_EQ(b.op.log.back(), "ended");
}

void Rig(CheckBench& b, Check::CheckOptions& o) {
  for (int32_t n : {1, 2, 3}) {
    b.controller.wiredTo[static_cast<size_t>(n)] = n;
    o.recipe.loopback.push_back({n, n});
  }
}

void Attended(CheckBench& b, Check::CheckOptions& o, Answer analog) {
  o.attended = true;
  b.op.analogAnswer = analog;
}

INSTANTIATE_TEST_SUITE_P(
    Check, StepOutcomes,
    testing::Values(
        Outcomes{"unattended_no_rig", [](CheckBench&, Check::CheckOptions&) {},
                 "Годен / Годен / Годен / Пропущено / Пропущено / Годен", "нет стенда и оператора"},
        Outcomes{"rig", Rig, "Годен / Годен / Годен / Годен / Пропущено / Годен"},
        Outcomes{"rig_dead_input",
                 [](CheckBench& b, Check::CheckOptions& o) {
                   Rig(b, o);
                   b.controller.deadInput = 2;
                 },
                 "Годен / Годен / Годен / Не годен / Пропущено / Годен", "вход 2 не включается от выхода 2"},
        Outcomes{"rig_input_always_on",
                 [](CheckBench& b, Check::CheckOptions& o) {
                   Rig(b, o);
                   b.controller.inputs = 1 << 2;
                 },
                 "Годен / Годен / Годен / Не годен / Пропущено / Годен", "вход 3 включён при выходе 1"},
        Outcomes{"stuck_output", [](CheckBench& b, Check::CheckOptions&) { b.controller.stuckOutput = 4; },
                 "Годен / Годен / Не годен / Пропущено / Пропущено / Годен", "выход 4 не включается"},
        Outcomes{"lossy_link",
                 [](CheckBench& b, Check::CheckOptions&) {
                   b.controller.lose = [n = 0](const std::vector<uint8_t>&) mutable { return ++n % 10 == 0; };
                 },
                 "Не годен / Годен / Годен / Пропущено / Пропущено / Годен", "ошибок"},
        Outcomes{"lossy_link_within_limit",
                 [](CheckBench& b, Check::CheckOptions& o) {
                   o.recipe.maxErrorPercent = 20;
                   b.controller.lose = [n = 0](const std::vector<uint8_t>&) mutable { return ++n % 10 == 0; };
                 },
                 "Годен / Годен / Годен / Пропущено / Пропущено / Годен"},
        Outcomes{"other_software_version",
                 [](CheckBench&, Check::CheckOptions& o) {
                   o.recipe.softwareVersion = Check::Version{3, 11};
                 },
                 "Годен / Не годен / Годен / Пропущено / Пропущено / Годен", "Версия ПО 3.12 вместо 3.11"},
        Outcomes{"expected_versions",
                 [](CheckBench&, Check::CheckOptions& o) {
                   o.recipe.protocolVersion = Check::Version{1, 2};
                   o.recipe.softwareVersion = Check::Version{3, 12};
                 },
                 "Годен / Годен / Годен / Пропущено / Пропущено / Годен"},
        // The full program's status block of 8 registers at a controller of 6.
        Outcomes{"older_controller", [](CheckBench& b, Check::CheckOptions&) { b.controller.ioVariant = true; },
                 "Не годен / Не годен / Годен / Пропущено / Пропущено / Годен", "исключение 2"},
        Outcomes{"eeprom_ignores_writes",
                 [](CheckBench& b, Check::CheckOptions&) { b.controller.eepromIgnoresWrites = true; },
                 "Годен / Годен / Годен / Пропущено / Пропущено / Не годен", "запись не подтверждена: нет ответа"},
        Outcomes{"silent_controller", [](CheckBench& b, Check::CheckOptions&) { b.controller.address = 2; },
                 "Не годен / Не годен / Не годен / Пропущено / Пропущено / Не годен", "чтение: нет ответа"},
        Outcomes{"operator", [](CheckBench& b, Check::CheckOptions& o) { Attended(b, o, Answer::Yes); },
                 "Годен / Годен / Годен / Годен / Годен / Годен"},
        Outcomes{"operator_sees_wrong_current",
                 [](CheckBench& b, Check::CheckOptions& o) { Attended(b, o, Answer::No); },
                 "Годен / Годен / Годен / Годен / Не годен / Годен", "Выход 1, 4 мА: не подтверждено"},
        Outcomes{"operator_skips",
                 [](CheckBench& b, Check::CheckOptions& o) {
                   Attended(b, o, Answer::Skip);
                   b.op.inputAnswer = Answer::Skip;
                 },
                 "Годен / Годен / Годен / Пропущено / Пропущено / Годен"},
        Outcomes{"operator_applies_no_signal",
                 [](CheckBench& b, Check::CheckOptions& o) {
                   Attended(b, o, Answer::Yes);
                   b.op.appliesSignals = false;
                 },
                 "Годен / Годен / Годен / Не годен / Годен / Годен", "вход 1: сигнал не появился за 30 с"},
        Outcomes{"io_program", [](CheckBench& b, Check::CheckOptions& o) { Attended(b, o, Answer::Yes); },
                 "Годен / Годен / Годен / Годен / Пропущено / Годен", "нет аналоговых выходов", true}),
    [](const testing::TestParamInfo<Outcomes>& info) { return std::string(info.param.name); });

TEST(Check, StepsRunInOrderWithTheRecordOfEach) {
  CheckBench b;
  Check::CheckOptions options;
  options.attended = false;
  options.recipe.exchanges = 20;
  b.Start(options);
  ASSERT_TRUE(b.RunToEnd());
  const std::vector<std::string> want{"start Связь",
                                      "end Связь Годен",
                                      "start Версии",
                                      "end Версии Годен",
                                      "start Выходы",
                                      "end Выходы Годен",
                                      "start Входы",
                                      "end Входы Пропущено",
                                      "start Аналоговые выходы",
                                      "end Аналоговые выходы Пропущено",
                                      "start Память",
                                      "end Память Годен",
                                      "ended"};
  EXPECT_EQ(b.op.log, want);
  const auto& link = b.Step(StepId::Link).values;
  ASSERT_FALSE(link.empty());
  EXPECT_EQ(link[0].name, "Обменов");
  EXPECT_EQ(link[0].value, "20");
  // Each output alone, all on, all off, and the outputs off at the end.
  const std::vector<int32_t> patterns{1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1023, 0, 0};
  EXPECT_EQ(b.WritesTo(Modbus::Controller::kOutputs), patterns);
  EXPECT_EQ(b.state.protocolVersion, (Check::Version{1, 2}));
  EXPECT_EQ(b.state.softwareVersion, (Check::Version{3, 12}));
}

std::string StepCaseName(const testing::TestParamInfo<StepId>& info) {
  return "step" + std::to_string(static_cast<int>(info.param));
}

// One reply to the check's own request lost in each step: the step asks again and passes.
class ReplyLost : public testing::TestWithParam<StepId> {};

TEST_P(ReplyLost, TheStepAsksAgainAndPasses) {
  CheckBench b;
  Check::CheckOptions options;
  Rig(b, options);
  Attended(b, options, Answer::Yes);
  int32_t lost = 0;
  b.controller.lose = [&](const std::vector<uint8_t>&) {
    const bool ours = b.state.own.onLine.has_value() && b.state.current < b.state.steps.size();
    if (!ours || lost > 0 || b.state.steps[b.state.current].id != GetParam()) return false;
    ++lost;
    return true;
  };
  b.Start(options);
  ASSERT_TRUE(b.RunToEnd());
  EXPECT_EQ(lost, 1);
  EXPECT_EQ(b.Verdicts(), "Годен / Годен / Годен / Годен / Годен / Годен");
  if (GetParam() == StepId::Link) {
    EXPECT_EQ(b.Step(StepId::Link).values[1].name, "Нет ответа");
    EXPECT_EQ(b.Step(StepId::Link).values[1].value, "1");
  }
  ExpectLeftSafe(b);
}

INSTANTIATE_TEST_SUITE_P(Check, ReplyLost, testing::ValuesIn(Check::kAllSteps), StepCaseName);

// Stopped a few exchanges into each step: that step and those after it are
// "Пропущено", the outputs end off, the analog outputs at 4 mA, the address untouched.
class StopInStep : public testing::TestWithParam<StepId> {};

TEST_P(StopInStep, LeavesOutputsOffAndTheAddressAsItWas) {
  CheckBench b;
  Check::CheckOptions options;
  Rig(b, options);
  Attended(b, options, Answer::Yes);
  bool stopAsked = false;
  int64_t startedAt = -1;
  b.op.onStepStarted = [&](const Check::StepResult& s) {
    if (s.id == GetParam()) startedAt = b.ticks;
  };
  b.Start(options);
  for (int i = 0; i < 20000 && Check::CheckBusy(b.state); ++i) {
    b.Tick();
    if (stopAsked || startedAt < 0 || b.state.current >= b.state.steps.size()) continue;
    // A few exchanges in (the versions step has but one); the memory step just as
    // its write of the value it read is queued.
    const bool due = GetParam() == StepId::Memory     ? b.state.progress.phase == 1
                     : GetParam() == StepId::Versions ? b.ticks > startedAt
                                                      : b.ticks >= startedAt + 5;
    if (due) {
      Check::StopCheck(b.state, b.link, b.nowMs);
      stopAsked = true;
    }
  }
  ASSERT_TRUE(stopAsked);
  ASSERT_FALSE(Check::CheckBusy(b.state));
  const auto at = static_cast<size_t>(GetParam());
  for (size_t i = 0; i < b.state.steps.size(); ++i) {
    const auto& s = b.state.steps[i];
    EXPECT_EQ(s.verdict, i < at ? Check::Verdict::Passed : Check::Verdict::Skipped) << i;
    if (i >= at) {
      EXPECT_EQ(s.note, "проверка остановлена");
    }
  }
  EXPECT_EQ(Check::OverallVerdict(b.state), Check::Verdict::Skipped);
  const size_t framesAtEnd = b.e.port.written.size();
  for (int i = 0; i < 10; ++i) b.Tick();  // nothing of the check's goes out any more
  const std::vector<std::vector<uint8_t>> after(b.e.port.written.begin() + static_cast<ptrdiff_t>(framesAtEnd),
                                                b.e.port.written.end());
  for (const auto& f : after) {
    EXPECT_TRUE(f[1] == 3 || (f[1] == 6 && f[3] == 203)) << Tests::Fakes::ToHex(f);
  }
  EXPECT_EQ(b.controller.outputs, 0);
  EXPECT_EQ(b.controller.analog[0], 0);
  EXPECT_EQ(b.controller.analog[1], 0);
  ExpectLeftSafe(b);
  if (GetParam() >= StepId::Outputs) {
    EXPECT_FALSE(b.WritesTo(Modbus::Controller::kOutputs).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Check, StopInStep, testing::ValuesIn(Check::kAllSteps), StepCaseName);

// A fault found before the stop stands: the unit failed, it did not go unchecked.
TEST(Check, StopAfterAFaultKeepsTheStepFailed) {
  CheckBench b;
  b.controller.stuckOutput = 1;
  Check::CheckOptions options;
  options.attended = false;
  b.Start(options);
  const auto outputs = static_cast<size_t>(StepId::Outputs);
  for (int i = 0; i < 20000 && Check::CheckBusy(b.state); ++i) {
    b.Tick();
    if (b.state.current == outputs && !b.state.progress.faults.empty()) break;
  }
  ASSERT_EQ(b.state.current, outputs);
  Check::StopCheck(b.state, b.link, b.nowMs);
  ASSERT_TRUE(b.RunToEnd());
  EXPECT_EQ(b.state.steps[outputs].verdict, Check::Verdict::Failed);
  EXPECT_NE(b.state.steps[outputs].note.find("выход 1"), std::string::npos) << b.state.steps[outputs].note;
  EXPECT_EQ(b.state.steps[outputs + 1].verdict, Check::Verdict::Skipped);
  EXPECT_EQ(Check::OverallVerdict(b.state), Check::Verdict::Failed);
  ExpectLeftSafe(b);
}

// An attended check run until its first prompt, which the operator leaves waiting.
void RunToFirstPrompt(CheckBench& b) {
  Check::CheckOptions options;
  options.attended = true;
  b.op.appliesSignals = false;
  b.Start(options);
  for (int i = 0; i < 5000 && !b.op.shown; ++i) b.Tick();
}

TEST(Check, StopWhileThePromptIsShownClosesIt) {
  CheckBench b;
  RunToFirstPrompt(b);
  ASSERT_TRUE(b.op.shown);
  EXPECT_EQ(b.op.shown->text, "Подайте сигнал на вход 1");
  Check::StopCheck(b.state, b.link, b.nowMs);
  EXPECT_FALSE(b.op.shown);
  EXPECT_FALSE(b.state.prompt);
  ASSERT_TRUE(b.RunToEnd());
  ExpectLeftSafe(b);
}

// With no check running the exchange repeats an unanswered request, the idle
// poll's and the window's alike, exactly as it always has.
TEST(CheckIdle, WithoutACheckUnansweredRequestsAreRepeatedAsBefore) {
  Tests::Fakes::Engine e;
  const std::string poll = "01 03 00 C8 00 08 C5 F2";
  e.Step();
  e.Step();
  e.Step();
  ASSERT_TRUE(Modbus::QueueReadOutputs(e.state.txQueue));
  e.Step();
  e.StepWithReply("01 03 10 00 00 00 00 00 00 00 00 00 00 00 00 01 02 03 0C");
  e.Step();
  e.Step();
  std::vector<std::string> sent;
  for (const auto& f : e.port.written) sent.push_back(Tests::Fakes::ToHex(f));
  const std::string readOutputs = Tests::Fakes::ToHex(Tests::Fakes::WithCrc(Tests::Fakes::Hex("01 03 00 CA 00 01")));
  EXPECT_EQ(sent, (std::vector<std::string>{poll, poll, poll, poll, readOutputs, readOutputs, readOutputs}));
}

// While a check waits, an idle poll that goes unanswered is sent once: it holds the
// check up by no more than its one step.
TEST(CheckIdle, AnUnansweredIdleRequestGoesOutOnceDuringACheck) {
  CheckBench b;
  b.controller.lose = [](const std::vector<uint8_t>& f) { return f[1] == 6 && f[3] == 203; };
  Check::CheckOptions options;
  options.attended = false;
  options.recipe.exchanges = 20;
  b.Start(options);
  ASSERT_TRUE(b.RunToEnd(2000));
  EXPECT_EQ(b.Verdicts(), "Годен / Годен / Годен / Пропущено / Пропущено / Годен");
  EXPECT_EQ(b.Step(StepId::Link).values[1].value, "0");  // "Нет ответа": none of the check's own
  std::vector<int32_t> transactions = b.WritesTo(Modbus::Controller::kTransaction);
  ASSERT_GT(transactions.size(), 10U);
  EXPECT_EQ(std::adjacent_find(transactions.begin(), transactions.end()), transactions.end())
      << "a transaction write was repeated";
}

// A request the window queues while a check runs is repeated until answered, as
// without a check, and the check goes on behind it.
TEST(CheckIdle, TheWindowsRequestDuringACheckIsRepeatedNotDropped) {
  CheckBench b;
  const auto userRead = Tests::Fakes::WithCrc(Tests::Fakes::Hex("01 03 00 CA 00 01"));  // the window's "Прочитать"
  int32_t lostUser = 0;
  b.controller.lose = [&](const std::vector<uint8_t>& f) { return f == userRead && lostUser++ < 3; };
  size_t heardBeforeOutputs = 0;  // the outputs step reads register 202 too
  b.op.onStepStarted = [&](const Check::StepResult& s) {
    if (s.id == StepId::Outputs) heardBeforeOutputs = b.controller.heard.size();
  };
  Check::CheckOptions options;
  options.attended = false;
  options.recipe.exchanges = 20;
  b.Start(options);
  for (int i = 0; i < 10; ++i) b.Tick();
  ASSERT_TRUE(Modbus::QueueReadOutputs(b.e.state.txQueue));
  ASSERT_TRUE(b.RunToEnd());
  ASSERT_GT(heardBeforeOutputs, 0U);
  const auto& heard = b.controller.heard;
  EXPECT_EQ(std::count(heard.begin(), heard.begin() + static_cast<ptrdiff_t>(heardBeforeOutputs), userRead), 4);
  EXPECT_EQ(b.Verdicts(), "Годен / Годен / Годен / Пропущено / Пропущено / Годен");
  EXPECT_EQ(b.Step(StepId::Link).values[0].value, "20");
  EXPECT_EQ(b.Step(StepId::Link).values[1].value, "0");
}

TEST(Check, PromptAnswersOutsideTheirButtonsAreIgnored) {
  CheckBench b;
  RunToFirstPrompt(b);
  ASSERT_TRUE(b.op.shown);
  Check::AnswerPrompt(b.state, Answer::Yes);  // a waiting prompt has no "Да"
  EXPECT_FALSE(b.state.progress.answer);
  Check::AnswerPrompt(b.state, Answer::Skip);
  EXPECT_EQ(b.state.progress.answer, Answer::Skip);
  Check::StopCheck(b.state, b.link, b.nowMs);
  Check::AnswerPrompt(b.state, Answer::Skip);  // no prompt: nothing
  ASSERT_TRUE(b.RunToEnd());
}

}  // namespace
