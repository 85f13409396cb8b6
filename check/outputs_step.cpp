#include "check/outputs_step.h"

#include "check/number_lists.h"
#include "check/reply_reading.h"
#include "check/step_context.h"
#include "exchange/controller_map.h"

namespace Check {
namespace {

namespace Map = Modbus::Controller;

constexpr int32_t kAllOutputs = (1 << Map::kOutputCount) - 1;
constexpr int32_t kPatterns = Map::kOutputCount + 2;

int32_t Pattern(int32_t pattern) {
  if (pattern < Map::kOutputCount) return 1 << pattern;
  return pattern == Map::kOutputCount ? kAllOutputs : 0;
}

// "выход 3", "выходы 1–10", "выходы выкл"; capitalised for a measured value's name.
std::string PatternName(int32_t pattern, bool capital) {
  if (pattern < Map::kOutputCount) return (capital ? "Выход " : "выход ") + std::to_string(pattern + 1);
  return (capital ? "Выходы " : "выходы ") +
         (pattern == Map::kOutputCount ? NumberList(kAllOutputs, Map::kOutputCount) : "выкл");
}

// What a pattern checks, as "при проверке ..." reads: "выхода 3", "выходов 1–10".
std::string PatternSubject(int32_t pattern) {
  if (pattern < Map::kOutputCount) return "выхода " + std::to_string(pattern + 1);
  return pattern == Map::kOutputCount ? "выходов " + NumberList(kAllOutputs, Map::kOutputCount) : "выключения выходов";
}

void Judge(StepContext& c, int32_t written, int32_t read) {
  const int32_t diff = (written ^ read) & kAllOutputs;
  for (int32_t k = 0; k < Map::kOutputCount; ++k) {
    if ((diff >> k & 1) == 0) continue;
    const std::string name = "выход " + std::to_string(k + 1);
    AddFault(c, name + ((written >> k & 1) != 0 ? " не включается" : " включён без команды"));
  }
}

}  // namespace

void RunStep(StepContext& c, OutputsStep& s, const Outcome* out) {
  if (out) {
    if (Repeat(c, *out)) return;
    const std::string name = PatternName(s.pattern, false);
    if (!s.readingBack) {
      if (Acknowledged(*out)) {
        s.readingBack = true;
        return Send(c, ReadRegisters(Map::kOutputs, 1), PatternSubject(s.pattern));
      }
      AddFault(c, "запись (" + name + "): " + FaultText(*out));
    } else {
      const int32_t written = Pattern(s.pattern);
      if (const auto regs = Registers(*out, 1)) {
        const int32_t read = (*regs)[0] & kAllOutputs;
        c.step().values.push_back({PatternName(s.pattern, true), OnList(read, Map::kOutputCount),
                                   OnList(written, Map::kOutputCount), read != written, true});
        Judge(c, written, read);
      } else {
        AddFault(c, "чтение (" + name + "): " + FaultText(*out));
      }
      s.readingBack = false;
    }
    s.pattern += 1;
  }
  if (s.pattern < kPatterns) {
    c.state.outputsTouched = true;
    return Send(c, WriteRegister(Map::kOutputs, Pattern(s.pattern)), PatternSubject(s.pattern));
  }
  c.step().itemsChecked =
      "Выходы " + NumberList(kAllOutputs, Map::kOutputCount) + " по одному, все вместе и все выключены";
  EndStep(c, c.state.faults.empty() ? Verdict::Passed : Verdict::Failed);
}

}  // namespace Check
