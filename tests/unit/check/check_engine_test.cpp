// The check's steps against a fake controller on the fake port: each step's
// verdicts, a reply lost in each step, a stop in each step (outputs left off, the
// stored address never written with another value), and the user's requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "check/check_engine.h"
#include "check/check_record.h"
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
  const char* overall;    // the record's overall verdict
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
  for (const auto& s : b.state.steps) notes += std::string(Check::StepName(s.id)) + ": " + s.note + "\n";
  EXPECT_NE(notes.find(c.note), std::string::npos) << notes;
  EXPECT_EQ(Check::OverallText(Check::MakeRecord(b.state, {})), c.overall);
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

// Every reply of the controller changed by `alter` before its checksum.
std::function<void(CheckBench&, Check::CheckOptions&)> Altered(std::function<void(std::vector<uint8_t>&)> alter) {
  return [alter](CheckBench& b, Check::CheckOptions&) { b.controller.alter = alter; };
}

constexpr const char* kNoInputsNoAnalog = "Проверка неполная, не проверено: Входы, Аналоговые выходы";

INSTANTIATE_TEST_SUITE_P(
    Check, StepOutcomes,
    testing::Values(
        Outcomes{"unattended_no_rig", [](CheckBench&, Check::CheckOptions&) {},
                 "Годен / Годен / Годен / Пропущено / Пропущено / Годен", kNoInputsNoAnalog, "нет стенда и оператора"},
        Outcomes{"rig", Rig, "Годен / Годен / Годен / Годен / Пропущено / Годен",
                 "Проверка неполная, не проверено: Аналоговые выходы", "нужен оператор"},
        Outcomes{"rig_dead_input",
                 [](CheckBench& b, Check::CheckOptions& o) {
                   Rig(b, o);
                   b.controller.deadInput = 2;
                 },
                 "Годен / Годен / Годен / Не годен / Пропущено / Годен", "Не годен", "вход 2 не включается от выхода 2"},
        Outcomes{"rig_input_always_on",
                 [](CheckBench& b, Check::CheckOptions& o) {
                   Rig(b, o);
                   b.controller.inputs = 1 << 2;
                 },
                 "Годен / Годен / Годен / Не годен / Пропущено / Годен", "Не годен", "вход 3 включён при выходе 1"},
        // Outputs wired to inputs of other numbers: the recipe says which.
        Outcomes{"rig_wired_across",
                 [](CheckBench& b, Check::CheckOptions& o) {
                   for (const auto& [out, in] : {std::pair{1, 3}, {2, 1}, {5, 6}}) {
                     b.controller.wiredTo[static_cast<size_t>(out)] = in;
                     o.recipe.loopback.push_back({out, in});
                   }
                 },
                 "Годен / Годен / Годен / Годен / Пропущено / Годен",
                 "Проверка неполная, не проверено: Аналоговые выходы"},
        // The rig wired otherwise than the recipe says: output 1 drives input 1, not 3.
        Outcomes{"rig_wired_otherwise",
                 [](CheckBench& b, Check::CheckOptions& o) {
                   b.controller.wiredTo[1] = 1;
                   b.controller.wiredTo[2] = 3;
                   o.recipe.loopback = {{1, 3}, {2, 1}};
                 },
                 "Годен / Годен / Годен / Не годен / Пропущено / Годен", "Не годен",
                 "вход 1 включён при выходе 1; вход 3 не включается от выхода 1"},
        // A relay that follows a few exchanges late is read again until it does.
        Outcomes{"rig_relay_slower_than_an_exchange",
                 [](CheckBench& b, Check::CheckOptions& o) {
                   Rig(b, o);
                   b.controller.relayFrames = 5;
                 },
                 "Годен / Годен / Годен / Годен / Пропущено / Годен",
                 "Проверка неполная, не проверено: Аналоговые выходы"},
        Outcomes{"rig_relay_that_never_follows",
                 [](CheckBench& b, Check::CheckOptions& o) {
                   Rig(b, o);
                   b.controller.relayFrames = 30;
                 },
                 "Годен / Годен / Годен / Не годен / Пропущено / Годен", "Не годен", "вход 1 не включается от выхода 1"},
        Outcomes{"stuck_output", [](CheckBench& b, Check::CheckOptions&) { b.controller.stuckOutput = 4; },
                 "Годен / Годен / Не годен / Пропущено / Пропущено / Годен", "Не годен", "выход 4 не включается"},
        Outcomes{"output_on_without_command",
                 [](CheckBench& b, Check::CheckOptions&) { b.controller.stuckOnOutput = 6; },
                 "Годен / Годен / Не годен / Пропущено / Пропущено / Годен", "Не годен", "выход 6 включён без команды"},
        Outcomes{"lossy_link",
                 [](CheckBench& b, Check::CheckOptions&) {
                   b.controller.lose = [n = 0](const std::vector<uint8_t>&) mutable { return ++n % 10 == 0; };
                 },
                 "Не годен / Годен / Годен / Пропущено / Пропущено / Годен", "Не годен", "ошибок"},
        Outcomes{"lossy_link_within_limit",
                 [](CheckBench& b, Check::CheckOptions& o) {
                   o.recipe.maxErrorPercent = 20;
                   b.controller.lose = [n = 0](const std::vector<uint8_t>&) mutable { return ++n % 10 == 0; };
                 },
                 "Годен / Годен / Годен / Пропущено / Пропущено / Годен", kNoInputsNoAnalog},
        Outcomes{"other_software_version",
                 [](CheckBench&, Check::CheckOptions& o) {
                   o.recipe.softwareVersion = Check::Version{3, 11};
                 },
                 "Годен / Не годен / Годен / Пропущено / Пропущено / Годен", "Не годен", "Версия ПО 3.12 вместо 3.11"},
        Outcomes{"expected_versions",
                 [](CheckBench&, Check::CheckOptions& o) {
                   o.recipe.protocolVersion = Check::Version{1, 2};
                   o.recipe.softwareVersion = Check::Version{3, 12};
                 },
                 "Годен / Годен / Годен / Пропущено / Пропущено / Годен", kNoInputsNoAnalog},
        // The full program's status block of 8 registers at a controller of 6.
        Outcomes{"older_controller", [](CheckBench& b, Check::CheckOptions&) { b.controller.ioVariant = true; },
                 "Не годен / Не годен / Годен / Пропущено / Пропущено / Годен", "Не годен",
                 "исключение 2 (недопустимый адрес данных)"},
        Outcomes{"eeprom_ignores_writes",
                 [](CheckBench& b, Check::CheckOptions&) { b.controller.eepromIgnoresWrites = true; },
                 "Годен / Годен / Годен / Пропущено / Пропущено / Не годен", "Не годен",
                 "запись не подтверждена: нет ответа"},
        Outcomes{"silent_controller", [](CheckBench& b, Check::CheckOptions&) { b.controller.address = 2; },
                 "Не годен / Не годен / Не годен / Пропущено / Пропущено / Не годен", "Не годен",
                 "чтение: нет ответа"},
        // Replies with a good checksum that are not the ones asked for: the exchange
        // takes no frame whose address or function cannot answer the request, so
        // the request goes unanswered.
        Outcomes{"replies_from_another_address", Altered([](std::vector<uint8_t>& r) { r[0] = 5; }),
                 "Не годен / Не годен / Не годен / Пропущено / Пропущено / Не годен", "Не годен",
                 "Связь: ошибок 100 из 100\nВерсии: нет ответа"},
        Outcomes{"status_reply_a_register_short", Altered([](std::vector<uint8_t>& r) {
                   if (r[1] == 3 && r[2] == 16) r.resize(r.size() - 2);  // says 8 registers, brings 7
                 }),
                 "Не годен / Не годен / Годен / Пропущено / Пропущено / Годен", "Не годен",
                 "Версии: ответ не того вида"},
        Outcomes{"memory_read_answered_as_a_write", Altered([](std::vector<uint8_t>& r) {
                   if (r[1] == 100) r[1] = 101;
                 }),
                 "Годен / Годен / Годен / Пропущено / Пропущено / Не годен", "Не годен",
                 "чтение: нет ответа"},
        Outcomes{"operator", [](CheckBench& b, Check::CheckOptions& o) { Attended(b, o, Answer::Yes); },
                 "Годен / Годен / Годен / Годен / Годен / Годен", "Годен"},
        Outcomes{"operator_sees_wrong_current",
                 [](CheckBench& b, Check::CheckOptions& o) { Attended(b, o, Answer::No); },
                 "Годен / Годен / Годен / Годен / Не годен / Годен", "Не годен", "Выход 1, 4 мА: не подтверждено"},
        Outcomes{"operator_skips",
                 [](CheckBench& b, Check::CheckOptions& o) {
                   Attended(b, o, Answer::Skip);
                   b.op.inputAnswer = Answer::Skip;
                 },
                 "Годен / Годен / Годен / Пропущено / Пропущено / Годен", kNoInputsNoAnalog,
                 "Входы: пропущено оператором\nАналоговые выходы: пропущено оператором"},
        Outcomes{"operator_applies_no_signal",
                 [](CheckBench& b, Check::CheckOptions& o) {
                   Attended(b, o, Answer::Yes);
                   b.op.appliesSignals = false;
                 },
                 "Годен / Годен / Годен / Не годен / Годен / Годен", "Не годен", "Вход 1: сигнал не появился за 30 с"},
        // A signal on input 2 shows on input 3 too, and the other way round.
        Outcomes{"operator_finds_inputs_2_and_3_shorted",
                 [](CheckBench& b, Check::CheckOptions& o) {
                   Attended(b, o, Answer::Yes);
                   b.controller.shorted = {2, 3};
                 },
                 "Годен / Годен / Годен / Не годен / Годен / Годен", "Не годен",
                 "вход 3 включён при сигнале на входе 2; вход 2 включён при сигнале на входе 3"},
        // No analog outputs on the reduced program: the step does not apply, and leaves no gap.
        Outcomes{"io_program", [](CheckBench& b, Check::CheckOptions& o) { Attended(b, o, Answer::Yes); },
                 "Годен / Годен / Годен / Годен / Пропущено / Годен", "Годен",
                 "не применяется: нет аналоговых выходов", true}),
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

// The memory step's write of the value it read is in the ring, not yet sent.
bool MemoryWriteQueued(const CheckBench& b) {
  const auto pending = Tests::Fakes::Pending(b.e.state.txQueue);
  return std::any_of(pending.begin(), pending.end(), [](const std::string& p) { return p.starts_with("00 65"); });
}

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
    const bool due = GetParam() == StepId::Memory     ? MemoryWriteQueued(b)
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
  EXPECT_EQ(Check::OverallText(Check::MakeRecord(b.state, {})), "Проверка прервана");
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
// What the record shows of outputs and inputs: their numbers, not a mask.
struct RecordText {
  const char* name;
  std::function<void(CheckBench&, Check::CheckOptions&)> setup;
  StepId step;
  const char* measures;  // part of the step's measured values, as the record prints them
};

class RecordTexts : public testing::TestWithParam<RecordText> {};

TEST_P(RecordTexts, OutputsAndInputsByTheirNumbers) {
  const RecordText& c = GetParam();
  CheckBench b;
  Check::CheckOptions options;
  options.attended = false;
  c.setup(b, options);
  b.Start(options);
  ASSERT_TRUE(b.RunToEnd());
  const std::string measures = Check::MeasuresText(b.Step(c.step));
  EXPECT_NE(measures.find(c.measures), std::string::npos) << measures;
}

INSTANTIATE_TEST_SUITE_P(
    Check, RecordTexts,
    testing::Values(
        RecordText{"output_alone", [](CheckBench&, Check::CheckOptions&) {}, StepId::Outputs,
                   "Выход 1: вкл: 1 (норма вкл: 1); Выход 2: вкл: 2 (норма вкл: 2)"},
        RecordText{"all_on_but_a_stuck_one", [](CheckBench& b, Check::CheckOptions&) { b.controller.stuckOutput = 4; },
                   StepId::Outputs, "Выход 4: все выкл (норма вкл: 4); Выход 5: вкл: 5 (норма вкл: 5); "},
        RecordText{"all_on_but_a_stuck_one_in_the_list",
                   [](CheckBench& b, Check::CheckOptions&) { b.controller.stuckOutput = 4; }, StepId::Outputs,
                   "Выходы 1–10: вкл: 1, 2, 3, 5–10 (норма вкл: 1–10)"},
        RecordText{"all_off_but_one", [](CheckBench& b, Check::CheckOptions&) { b.controller.stuckOnOutput = 6; },
                   StepId::Outputs, "Выходы выкл: вкл: 6 (норма все выкл)"},
        RecordText{
            "rig", Rig, StepId::Inputs,
            "Выход 1 вкл: входы вкл: 1 (норма входы вкл: 1); Выход 1 выкл: входы все выкл (норма входы все выкл)"},
        RecordText{"operator_short",
                   [](CheckBench& b, Check::CheckOptions& o) {
                     Attended(b, o, Answer::Yes);
                     b.controller.shorted = {2, 3};
                   },
                   StepId::Inputs, "Вход 1: срабатывает; Вход 2, сигнал подан: вкл: 2, 3 (норма вкл: 2); Вход 3"}),
    [](const testing::TestParamInfo<RecordText>& info) { return std::string(info.param.name); });

// The link step's reply delays: the median of an even number is the mean of the two in the middle.
struct Delays {
  const char* name;
  std::vector<int64_t> us;  // of the step's replies, in the order they come
  const char* median;
  const char* maximum;
};

class LinkDelays : public testing::TestWithParam<Delays> {};

TEST_P(LinkDelays, MedianAndMaximum) {
  const Delays& c = GetParam();
  CheckBench b;
  Check::CheckOptions options;
  options.attended = false;
  options.recipe.exchanges = static_cast<int32_t>(c.us.size());
  b.Start(options);
  size_t given = 0;
  for (int i = 0; i < 1000 && b.state.current == 0; ++i) {
    // The check's request went out on the last tick, at nowMs - 50: its reply starts this late.
    if (b.state.own.onLine && given < c.us.size()) b.e.port.firstByteUs = (b.nowMs - 50) * 1000 + c.us[given++];
    b.Tick();
  }
  ASSERT_EQ(given, c.us.size());
  ASSERT_EQ(b.Step(StepId::Link).verdict, Check::Verdict::Passed);
  std::string median, maximum;
  for (const auto& m : b.Step(StepId::Link).values) {
    if (m.name == "Задержка ответа, медиана") median = m.value;
    if (m.name == "Задержка ответа, максимум") maximum = m.value;
  }
  EXPECT_EQ(median, c.median);
  EXPECT_EQ(maximum, c.maximum);
}

INSTANTIATE_TEST_SUITE_P(Check, LinkDelays,
                         testing::Values(Delays{"odd", {3000, 1000, 2000}, "2,0 мс", "3,0 мс"},
                                         Delays{"even", {1000, 10000, 3000, 2000}, "2,5 мс", "10,0 мс"},
                                         Delays{"two", {4000, 1000}, "2,5 мс", "4,0 мс"}),
                         [](const testing::TestParamInfo<Delays>& info) { return std::string(info.param.name); });

// 4, 12 and 20 mA as the registers take them: 0 is 4 mA, 0x8000 mid-scale, 20 mA the top.
TEST(Check, TheAnalogPointsWriteTheirRegisterValues) {
  CheckBench b;
  Check::CheckOptions options;
  Attended(b, options, Answer::Yes);
  b.Start(options);
  ASSERT_TRUE(b.RunToEnd());
  const std::vector<int32_t> points{0x0000, 0x8000, 0xFFFF, 0x0000};  // the last: back to 4 mA at the end
  EXPECT_EQ(b.WritesTo(Modbus::Controller::kAnalogFirst), points);
  EXPECT_EQ(b.WritesTo(Modbus::Controller::kAnalogFirst + 1), points);
}

// The memory step writes back the address it read and reads it again. The same
// value cannot tell a memory that keeps writes from one that ignores them, and the
// record says so; a memory that keeps another value changed the unit's address.
struct MemoryCase {
  const char* name;
  std::function<uint8_t(uint8_t stored, uint8_t written)> keeps;
  Check::Verdict verdict;
  const char* measures;  // part of the step's measured values
  const char* note;
};

class MemoryWriteBack : public testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryWriteBack, TheReadAfterTheWriteIsComparedWithTheFirst) {
  const MemoryCase& c = GetParam();
  CheckBench b;
  b.controller.eepromKeeps = c.keeps;
  Check::CheckOptions options;
  options.attended = false;
  b.Start(options);
  ASSERT_TRUE(b.RunToEnd());
  const Check::CheckRecord record = Check::MakeRecord(b.state, {});
  const Check::StepResult& memory = record.steps[static_cast<size_t>(StepId::Memory)];
  EXPECT_EQ(memory.verdict, c.verdict);
  const std::string measures = Check::MeasuresText(memory);
  EXPECT_NE(measures.find(c.measures), std::string::npos) << measures;
  EXPECT_EQ(memory.note, c.note);
  EXPECT_EQ(b.StoredAddressWrites(), std::vector<int32_t>{1});
}

constexpr const char* kSameValueOnly =
    "Адрес Modbus, чтение после записи: 1 (норма 1); "
    "Запись проверена тем же значением: сохранение другого значения не проверялось";

INSTANTIATE_TEST_SUITE_P(
    Check, MemoryWriteBack,
    testing::Values(MemoryCase{"keeps_what_is_written", nullptr, Check::Verdict::Passed, kSameValueOnly, ""},
                    MemoryCase{"acknowledges_writes_and_ignores_them", [](uint8_t stored, uint8_t) { return stored; },
                               Check::Verdict::Passed, kSameValueOnly, ""},
                    MemoryCase{"keeps_another_value",
                               [](uint8_t, uint8_t written) { return static_cast<uint8_t>(written + 1); },
                               Check::Verdict::Failed,
                               "Запись того же значения: в ответе 2; Адрес Modbus, чтение после записи: 2 (норма 1)",
                               "внимание: адрес в памяти изменён на 2 (был 1); запись не подтверждена: в ответе 2"}),
    [](const testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.name); });

TEST(Check, StopAfterAFaultKeepsTheStepFailed) {
  CheckBench b;
  b.controller.stuckOutput = 1;
  Check::CheckOptions options;
  options.attended = false;
  b.Start(options);
  const auto outputs = static_cast<size_t>(StepId::Outputs);
  for (int i = 0; i < 20000 && Check::CheckBusy(b.state); ++i) {
    b.Tick();
    if (b.state.current == outputs && !b.state.faults.empty()) break;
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

// A reply timeout longer than a request's time to go out (the recipe allows 10 s):
// a request on the line is waited for its whole timeout, never counted unanswered
// before, and so never left in the ring to go out after the check, the outputs'
// switching off last.
struct SlowLine {
  const char* name;
  std::optional<int64_t> replyAfterMs;  // none: the controller is silent
  const char* verdicts;
  size_t outputWrites;  // every write of the outputs the check made, on the wire
};

class LongReplyTimeout : public testing::TestWithParam<SlowLine> {};

TEST_P(LongReplyTimeout, EachRequestIsWaitedOutAndTheOutputsEndOffBeforeTheCheckEnds) {
  CheckBench b;
  Check::CheckOptions options;
  options.attended = false;
  options.recipe.exchanges = 3;
  options.recipe.replyTimeoutMs = 5000;
  b.e.state.Pace.replyTimeoutUs = 5'000'000;
  std::deque<std::pair<int64_t, std::vector<uint8_t>>> replies;  // when each reaches the port, in ms
  size_t heard = 0;
  b.Start(options);
  for (int i = 0; i < 30000 && Check::CheckBusy(b.state); ++i) {
    while (!replies.empty() && replies.front().first <= b.nowMs) {
      b.e.port.Queue(replies.front().second);
      replies.pop_front();
    }
    b.e.Step();
    Check::AdvanceCheck(b.state, b.link, b.nowMs);
    if (b.e.port.written.size() > heard) {
      heard = b.e.port.written.size();
      const auto body = b.controller.Reply(b.e.port.written.back());
      if (body && GetParam().replyAfterMs)
        replies.emplace_back(b.nowMs + *GetParam().replyAfterMs, Tests::Fakes::WithCrc(*body));
    }
    b.nowMs += 50;
  }
  ASSERT_FALSE(Check::CheckBusy(b.state));
  EXPECT_EQ(b.Verdicts(), GetParam().verdicts);
  EXPECT_EQ(b.WritesTo(Modbus::Controller::kOutputs).size(), GetParam().outputWrites);
  ExpectLeftSafe(b);
  for (const std::string& pending : Tests::Fakes::Pending(b.e.state.txQueue))
    EXPECT_FALSE(pending.starts_with("00 10 00 CA")) << "a write of the outputs left to go out after the check";
}

INSTANTIATE_TEST_SUITE_P(
    Check, LongReplyTimeout,
    testing::Values(SlowLine{"answers_after_3_s", 3000, "Годен / Годен / Годен / Пропущено / Пропущено / Годен", 13},
                    SlowLine{"silent", std::nullopt,
                             "Не годен / Не годен / Не годен / Пропущено / Пропущено / Не годен", 12 * 3 + 3}),
    [](const testing::TestParamInfo<SlowLine>& info) { return std::string(info.param.name); });

TEST(Check, PromptAnswersOutsideTheirButtonsAreIgnored) {
  CheckBench b;
  RunToFirstPrompt(b);
  ASSERT_TRUE(b.op.shown);
  Check::AnswerPrompt(b.state, Answer::Yes);  // a waiting prompt has no "Да"
  EXPECT_FALSE(b.state.answer);
  Check::AnswerPrompt(b.state, Answer::Skip);
  EXPECT_EQ(b.state.answer, Answer::Skip);
  Check::StopCheck(b.state, b.link, b.nowMs);
  Check::AnswerPrompt(b.state, Answer::Skip);  // no prompt: nothing
  ASSERT_TRUE(b.RunToEnd());
}

}  // namespace
