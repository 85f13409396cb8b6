#include "check/memory_step.h"

#include "check/reply_reading.h"
#include "check/step_context.h"
#include "exchange/controller_map.h"

namespace Check {
namespace {

namespace Map = Modbus::Controller;

constexpr uint8_t kAddressCell = 10;  // the stored Modbus address in the EEPROM
constexpr size_t kCrcBytes = 2;

std::vector<uint8_t> ReadAddress() { return {0, Map::kReadMemory, 0, kAddressCell, 1}; }

// The byte of the address cell in a memory reply (function 100 or 101) to the request asked.
std::optional<uint8_t> StoredByte(const Outcome& out, uint8_t function) {
  const auto& r = out.reply;
  if (out.verdict != Modbus::Verdict::Good || ForeignReply(out) || r.size() < 6 || r[1] != function || r[2] != 0 ||
      r[3] != kAddressCell || r[4] < 1 || r.size() != 5 + size_t{r[4]} + kCrcBytes)
    return std::nullopt;
  return r[5];
}

}  // namespace

void RunStep(StepContext& c, MemoryStep& s, const Outcome* out) {
  auto& v = c.step().values;
  if (!out) return Send(c, ReadAddress(), "памяти");
  // A write that the link lost may still have been done: the address is read again
  // whatever came of it, so a write is never given up with the step.
  if (s.stage == MemoryStep::Stage::Write ? TryAgain(c, *out) : Repeat(c, *out)) return;
  switch (s.stage) {
    case MemoryStep::Stage::Read: {
      const auto value = StoredByte(*out, Map::kReadMemory);
      if (!value) return EndStep(c, Verdict::Failed, "чтение: " + FaultText(*out));
      v.push_back({"Адрес Modbus, чтение", std::to_string(*value), "", false});
      s.stored = *value;
      s.stage = MemoryStep::Stage::Write;
      // The value just read, and nothing else, goes back: the address never changes.
      return Send(c, {0, Map::kWriteMemory, 0, kAddressCell, 1, *value}, "памяти");
    }
    case MemoryStep::Stage::Write: {
      const auto echoed = StoredByte(*out, Map::kWriteMemory);
      s.writeConfirmed = echoed == s.stored;
      const std::string fault = echoed ? "в ответе " + std::to_string(*echoed)
                                : LinkFailed(*out)
                                    ? FaultText(*out) + ", попыток " + std::to_string(c.state.request.attempts)
                                    : FaultText(*out);
      v.push_back({"Запись того же значения", s.writeConfirmed ? "подтверждена" : fault, "", !s.writeConfirmed});
      if (!s.writeConfirmed) AddFault(c, "запись не подтверждена: " + fault);
      s.stage = MemoryStep::Stage::ReadAgain;
      return Send(c, ReadAddress(), "памяти");
    }
    case MemoryStep::Stage::ReadAgain: break;
  }
  const auto again = StoredByte(*out, Map::kReadMemory);
  const std::string first = std::to_string(s.stored.value_or(0));
  v.push_back({"Адрес Modbus, чтение после записи", again ? std::to_string(*again) : FaultText(*out), first,
               again != s.stored});
  if (!again) {
    AddFault(c, "второе чтение: " + FaultText(*out));
  } else if (again != s.stored) {
    // The unit no longer holds the address it came with: said first, and loudly.
    c.state.faults.insert(c.state.faults.begin(),
                          "внимание: адрес в памяти изменён на " + std::to_string(*again) + " (был " + first + ")");
  } else if (s.writeConfirmed) {
    v.push_back({"Запись проверена тем же значением", "сохранение другого значения не проверялось", "", false});
  }
  EndStep(c, c.state.faults.empty() ? Verdict::Passed : Verdict::Failed);
}

}  // namespace Check
