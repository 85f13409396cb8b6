#include "check/check_engine.h"

#include <algorithm>
#include <cmath>

#include "exchange/controller_map.h"
#include "exchange/register_requests.h"

namespace Check {
namespace {

namespace Map = Modbus::Controller;

// A request of the check not answered in this many tries fails its step.
constexpr int32_t kAttempts = 3;
// A request that has not even gone out by then (a closed port) counts as unanswered.
constexpr int64_t kRequestDeadlineMs = 2000;
// How long the operator has to apply or remove a signal.
constexpr int64_t kInputTimeoutMs = 30000;
// Reads of the inputs after an output changed on the rig, before they must have followed.
constexpr int32_t kRigReads = 4;
constexpr uint8_t kAddressCell = 10;  // the stored Modbus address in the EEPROM
constexpr int32_t kOutputMask = (1 << Map::kOutputCount) - 1;
constexpr std::array<double, 3> kAnalogPointsMa{4.0, 12.0, 20.0};

struct Ctx {
  CheckState& s;
  CheckLink& link;
  int64_t now;
  StepProgress& p() { return s.progress; }
  StepResult& step() { return s.steps[s.current]; }
};

std::string Hex3(int32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "0x";
  for (int shift = 8; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
  return out;
}

// Hundredths with a decimal comma, trailing zeros dropped: "0,5 %", "1 %".
std::string Percent(double value) {
  const auto hundredths = static_cast<int64_t>(std::llround(value * 100.0));
  std::string text = std::to_string(hundredths / 100);
  const int64_t rest = hundredths % 100;
  if (rest != 0) text += "," + std::string(rest < 10 ? "0" : "") + std::to_string(rest % 10 == 0 ? rest / 10 : rest);
  return text + " %";
}

std::string Ms(int64_t us) {
  const int64_t tenths = (std::max<int64_t>(us, 0) + 50) / 100;
  return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " мс";
}

void Send(Ctx& c, std::vector<uint8_t> positions) {
  StepProgress& p = c.p();
  p.positions = std::move(positions);
  p.attempts += 1;
  p.request = PublishOwn(c.s.own, c.link.exchange.txQueue, p.positions);
  p.requestDeadlineMs = c.now + kRequestDeadlineMs;
}

void SendFresh(Ctx& c, std::vector<uint8_t> positions) {
  c.p().attempts = 0;
  Send(c, std::move(positions));
}

std::vector<uint8_t> ReadRegisters(int32_t reg, int32_t count) {
  const auto positions = Modbus::ReadRegistersPositions(reg, count);
  return {positions.begin(), positions.end()};
}

std::vector<uint8_t> WriteRegister(int32_t reg, int32_t value) {
  const auto positions = Modbus::WriteRegisterPositions(reg, value);
  return {positions.begin(), positions.end()};
}

std::vector<uint8_t> StatusRead(const Ctx& c) {
  return ReadRegisters(Map::kStatusBlock, c.link.variant.statusRegisterCount);
}

bool Failed(const Outcome& out) {
  return out.verdict == Modbus::Verdict::NoAnswer || out.verdict == Modbus::Verdict::CrcMismatch;
}

// The registers of a good function-3 reply of `count` registers; none for anything else.
std::optional<std::vector<uint16_t>> Registers(const Outcome& out, int32_t count) {
  const auto& r = out.reply;
  const auto bytes = static_cast<size_t>(2 * count);
  if (out.verdict != Modbus::Verdict::Good || r.size() < 5 + bytes || r[1] != Map::kReadRegisters || r[2] != bytes)
    return std::nullopt;
  std::vector<uint16_t> regs;
  for (size_t i = 0; i < static_cast<size_t>(count); ++i)
    regs.push_back(static_cast<uint16_t>(r[3 + 2 * i] << 8 | r[4 + 2 * i]));
  return regs;
}

bool Acknowledged(const Outcome& out, uint8_t function) {
  return out.verdict == Modbus::Verdict::Good && out.reply.size() >= 4 && out.reply[1] == function;
}

// Why a reply is not the one asked for, in words.
std::string Fault(const Outcome& out) {
  switch (out.verdict) {
    case Modbus::Verdict::NoAnswer: return "нет ответа";
    case Modbus::Verdict::CrcMismatch: return "ошибка КС";
    case Modbus::Verdict::Exception: return "исключение " + std::to_string(out.reply.size() > 2 ? out.reply[2] : 0);
    case Modbus::Verdict::Good: break;
  }
  return "ответ не того вида";
}

// A failed try is repeated while tries are left: true when it was.
bool Repeat(Ctx& c, const Outcome& out) {
  if (!Failed(out) || c.p().attempts >= kAttempts) return false;
  Send(c, c.p().positions);
  return true;
}

void ShowPrompt(Ctx& c, Prompt prompt) {
  c.s.prompt = std::move(prompt);
  c.p().answer.reset();
  if (c.link.events) c.link.events->PromptShown(*c.s.prompt);
}

void ClosePrompt(CheckState& s, CheckLink& link) {
  if (!s.prompt) return;
  s.prompt.reset();
  if (link.events) link.events->PromptClosed();
}

void BeginStep(Ctx& c) {
  c.s.progress = StepProgress{};
  c.step().verdict = Verdict::Running;
  if (c.link.events) c.link.events->StepStarted(c.step());
}

std::string JoinFaults(const std::vector<std::string>& faults) {
  std::string text;
  for (const std::string& f : faults) text += (text.empty() ? "" : "; ") + f;
  return text;
}

void EndStep(Ctx& c, Verdict verdict, std::string note = {}) {
  ClosePrompt(c.s, c.link);
  StepResult& step = c.step();
  step.verdict = verdict;
  if (note.empty()) note = JoinFaults(c.p().faults);
  step.note = std::move(note);
  if (c.link.events) c.link.events->StepEnded(step);
  c.s.current += 1;
  c.s.progress = StepProgress{};
  if (c.s.current < c.s.steps.size()) BeginStep(c);
}

void AddFault(Ctx& c, const std::string& fault) {
  auto& faults = c.p().faults;
  if (std::find(faults.begin(), faults.end(), fault) == faults.end()) faults.push_back(fault);
}

Verdict ItemsVerdict(const StepProgress& p) {
  if (p.failedItems > 0) return Verdict::Failed;
  if (p.skippedItems > 0 || p.passedItems == 0) return Verdict::Skipped;
  return Verdict::Passed;
}

// --- "Связь": N exchanges of the status poll, each tried once.
void LinkStep(Ctx& c, const Outcome* out) {
  StepProgress& p = c.p();
  const Recipe& recipe = c.s.options.recipe;
  if (out) {
    if (out->verdict == Modbus::Verdict::NoAnswer) {
      p.failures[0] += 1;
    } else if (out->verdict == Modbus::Verdict::CrcMismatch) {
      p.failures[1] += 1;
    } else if (out->verdict == Modbus::Verdict::Exception) {
      p.failures[2] += 1;
    } else if (!Registers(*out, c.link.variant.statusRegisterCount)) {
      p.failures[3] += 1;
    }
    if (out->delayUs && !Failed(*out)) p.delaysUs.push_back(*out->delayUs);
  }
  if (p.sent < recipe.exchanges) {
    p.sent += 1;
    SendFresh(c, StatusRead(c));
    return;
  }
  const int32_t errors = p.failures[0] + p.failures[1] + p.failures[2] + p.failures[3];
  const double share = 100.0 * errors / p.sent;
  const bool good = share <= recipe.maxErrorPercent + 1e-9;
  auto& v = c.step().values;
  v.push_back({"Обменов", std::to_string(p.sent), "", false});
  v.push_back({"Нет ответа", std::to_string(p.failures[0]), "", false});
  v.push_back({"Ошибка КС", std::to_string(p.failures[1]), "", false});
  v.push_back({"Исключения", std::to_string(p.failures[2]), "", false});
  if (p.failures[3] > 0) v.push_back({"Ответ не того вида", std::to_string(p.failures[3]), "", false});
  v.push_back({"Доля ошибок", Percent(share), "не более " + Percent(recipe.maxErrorPercent), !good});
  if (!p.delaysUs.empty()) {
    std::vector<int64_t> d = p.delaysUs;
    std::sort(d.begin(), d.end());
    const size_t n = d.size();
    const int64_t median = n % 2 == 1 ? d[n / 2] : (d[n / 2 - 1] + d[n / 2]) / 2;
    v.push_back({"Задержка ответа, медиана", Ms(median), "", false});
    v.push_back({"Задержка ответа, максимум", Ms(d.back()), "", false});
  } else {
    v.push_back({"Задержка ответа", "не измерена", "", false});
  }
  EndStep(c, good ? Verdict::Passed : Verdict::Failed,
          good ? "" : "ошибок " + std::to_string(errors) + " из " + std::to_string(p.sent));
}

// --- "Версии": one status poll; compared with the recipe where it names them.
void VersionsStep(Ctx& c, const Outcome* out) {
  if (!out) return SendFresh(c, StatusRead(c));
  if (Repeat(c, *out)) return;
  const auto regs = Registers(*out, c.link.variant.statusRegisterCount);
  if (!regs) return EndStep(c, Verdict::Failed, Fault(*out));
  auto version = [&](int32_t index) {
    const uint16_t w = (*regs)[static_cast<size_t>(index)];
    return Version{static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w & 0xFF)};
  };
  c.s.protocolVersion = version(c.link.variant.protocolVersionIndex);
  c.s.softwareVersion = version(c.link.variant.softwareVersionIndex);
  bool good = true;
  auto record = [&](const char* name, Version got, const std::optional<Version>& expected) {
    const bool bad = expected && !(*expected == got);
    good = good && !bad;
    c.step().values.push_back({name, VersionText(got), expected ? VersionText(*expected) : "", bad});
    if (bad) AddFault(c, std::string(name) + " " + VersionText(got) + " вместо " + VersionText(*expected));
  };
  record("Версия протокола", *c.s.protocolVersion, c.s.options.recipe.protocolVersion);
  record("Версия ПО", *c.s.softwareVersion, c.s.options.recipe.softwareVersion);
  EndStep(c, good ? Verdict::Passed : Verdict::Failed);
}

// --- "Выходы": each output alone, all on, all off; each written and read back.
int32_t OutputPattern(int32_t item) {
  if (item < Map::kOutputCount) return 1 << item;
  return item == Map::kOutputCount ? kOutputMask : 0;
}

void JudgeOutputs(Ctx& c, int32_t written, int32_t read) {
  const int32_t diff = (written ^ read) & kOutputMask;
  for (int32_t k = 0; k < Map::kOutputCount; ++k) {
    if ((diff >> k & 1) == 0) continue;
    const std::string name = "выход " + std::to_string(k + 1);
    AddFault(c, name + ((written >> k & 1) != 0 ? " не включается" : " включён без команды"));
  }
}

void OutputsStep(Ctx& c, const Outcome* out) {
  StepProgress& p = c.p();
  const int32_t patterns = Map::kOutputCount + 2;
  if (out) {
    if (Repeat(c, *out)) return;
    const int32_t written = OutputPattern(p.item);
    if (p.phase == 0) {  // the write's reply
      if (!Acknowledged(*out, Map::kWriteRegisters)) {
        AddFault(c, "запись " + Hex3(written) + ": " + Fault(*out));
        p.item += 1;
      } else {
        p.phase = 1;
        return SendFresh(c, ReadRegisters(Map::kOutputs, 1));
      }
    } else {  // the read-back
      const auto regs = Registers(*out, 1);
      if (!regs) {
        AddFault(c, "чтение " + Hex3(written) + ": " + Fault(*out));
      } else {
        const int32_t read = (*regs)[0] & kOutputMask;
        c.step().values.push_back(
            {"Записано " + Hex3(written), "прочитано " + Hex3(read), Hex3(written), read != written});
        JudgeOutputs(c, written, read);
      }
      p.item += 1;
      p.phase = 0;
    }
  }
  if (p.item < patterns) {
    c.s.outputsTouched = true;
    return SendFresh(c, WriteRegister(Map::kOutputs, OutputPattern(p.item)));
  }
  EndStep(c, p.faults.empty() ? Verdict::Passed : Verdict::Failed);
}

// --- "Входы" on a rig: each wired output on alone, the inputs read until they
// follow (a few reads, for relays), then off and the same.
int32_t ExpectedInputs(const Recipe& recipe, int32_t outputs) {
  int32_t inputs = 0;
  for (const Wire& w : recipe.loopback)
    if ((outputs >> (w.output - 1) & 1) != 0) inputs |= 1 << (w.input - 1);
  return inputs;
}

int32_t WiredInputs(const Recipe& recipe) { return ExpectedInputs(recipe, kOutputMask); }

void RigStep(Ctx& c, const Outcome* out) {
  StepProgress& p = c.p();
  const Recipe& recipe = c.s.options.recipe;
  const auto wires = static_cast<int32_t>(recipe.loopback.size());
  // phase 0: write the pattern; 1: read inputs (p.attempts counts reads); item: 2 * wire + (0 on, 1 off)
  auto pattern = [&] {
    const Wire& w = recipe.loopback[static_cast<size_t>(p.item / 2)];
    return p.item % 2 == 0 ? 1 << (w.output - 1) : 0;
  };
  if (out) {
    const Wire& w = recipe.loopback[static_cast<size_t>(p.item / 2)];
    if (p.phase == 0) {
      if (Repeat(c, *out)) return;
      if (!Acknowledged(*out, Map::kWriteRegisters)) {
        AddFault(c, "запись выходов: " + Fault(*out));
        p.failedItems += 1;
        p.item += 1;
      } else {
        p.phase = 1;
        p.value.reset();
        return SendFresh(c, StatusRead(c));
      }
    } else {
      const auto regs = Registers(*out, c.link.variant.statusRegisterCount);
      const int32_t mask = WiredInputs(recipe);
      const int32_t want = ExpectedInputs(recipe, pattern());
      const int32_t got = regs ? (*regs)[0] & mask : -1;
      if (got != want && p.attempts < kRigReads) return Send(c, StatusRead(c));
      const std::string link = "выход " + std::to_string(w.output) + " → вход " + std::to_string(w.input);
      const bool on = p.item % 2 == 0;
      c.step().values.push_back({link + (on ? ", вкл" : ", выкл"), got < 0 ? Fault(*out) : "входы " + Hex3(got),
                                 "входы " + Hex3(want), got != want});
      if (got != want) {
        p.failedItems += 1;
        if (got < 0) {
          AddFault(c, link + ": " + Fault(*out));
        } else {
          for (int32_t j = 0; j < Map::kInputCount; ++j)
            if (((got ^ want) >> j & 1) != 0)
              AddFault(c, "вход " + std::to_string(j + 1) +
                              ((want >> j & 1) != 0 ? " не включается от выхода " : " включён при выходе ") +
                              std::to_string(w.output) + (on ? "" : " выкл"));
        }
      } else {
        p.passedItems += 1;
      }
      p.item += 1;
      p.phase = 0;
    }
  }
  if (p.item < 2 * wires) {
    c.s.outputsTouched = true;
    return SendFresh(c, WriteRegister(Map::kOutputs, pattern()));
  }
  EndStep(c, p.failedItems > 0 ? Verdict::Failed : Verdict::Passed);
}

// --- "Входы" with the operator: apply, then remove, the signal at each input.
void OperatorInputsStep(Ctx& c, const Outcome* out) {
  StepProgress& p = c.p();
  auto prompt = [&] {
    const std::string n = std::to_string(p.item + 1);
    ShowPrompt(c, {p.phase == 0 ? "Подайте сигнал на вход " + n : "Снимите сигнал со входа " + n, false, true,
                   c.now + kInputTimeoutMs});
  };
  auto next = [&] {
    p.item += 1;
    p.phase = 0;
    if (p.item < Map::kInputCount) prompt();
  };
  if (!c.s.prompt && p.item == 0 && p.phase == 0) prompt();
  if (p.answer == Answer::Skip) {
    p.answer.reset();
    p.skippedItems += 1;
    c.step().values.push_back({"Вход " + std::to_string(p.item + 1), "пропущен", "", false});
    next();
  } else if (out) {
    const auto regs = Registers(*out, c.link.variant.statusRegisterCount);
    if (regs) {
      const bool active = ((*regs)[0] >> p.item & 1) != 0;
      if (active == (p.phase == 0)) {
        if (p.phase == 0) {
          p.phase = 1;
          prompt();
        } else {
          p.passedItems += 1;
          c.step().values.push_back({"Вход " + std::to_string(p.item + 1), "срабатывает", "", false});
          next();
        }
      }
    }
  }
  if (p.item < Map::kInputCount && c.s.prompt && c.now >= c.s.prompt->deadlineMs) {
    p.failedItems += 1;
    const std::string what = p.phase == 0 ? "сигнал не появился" : "сигнал не снят";
    c.step().values.push_back({"Вход " + std::to_string(p.item + 1), what + " за 30 с", "", true});
    AddFault(c, "вход " + std::to_string(p.item + 1) + ": " + what + " за 30 с");
    next();
  }
  if (p.item >= Map::kInputCount) return EndStep(c, ItemsVerdict(p));
  SendFresh(c, StatusRead(c));  // keep reading the inputs while the operator works
}

void InputsStep(Ctx& c, const Outcome* out) {
  if (!c.s.options.recipe.loopback.empty()) return RigStep(c, out);
  if (!c.s.options.attended) return EndStep(c, Verdict::Skipped, "нет стенда и оператора");
  OperatorInputsStep(c, out);
}

// --- "Аналоговые выходы": 4, 12 and 20 mA on each channel, confirmed by the operator.
int32_t AnalogCount(double ma) {
  const double count = std::round((ma - Map::kAnalogOffsetMa) / Map::kAnalogStepMa);
  return static_cast<int32_t>(std::clamp(count, 0.0, 65535.0));
}

void AnalogStep(Ctx& c, const Outcome* out) {
  StepProgress& p = c.p();
  if (!c.s.options.analogOutputs) return EndStep(c, Verdict::Skipped, "нет аналоговых выходов");
  if (!c.s.options.attended) return EndStep(c, Verdict::Skipped, "нужен оператор");
  const auto points = static_cast<int32_t>(kAnalogPointsMa.size());
  const int32_t channel = p.item / points;
  const double ma = kAnalogPointsMa[static_cast<size_t>(p.item % points)];
  const std::string name = "Выход " + std::to_string(channel + 1) + ", " + std::to_string(static_cast<int>(ma)) + " мА";
  if (out) {
    if (Repeat(c, *out)) return;
    if (!Acknowledged(*out, Map::kWriteRegisters)) {
      p.failedItems += 1;
      c.step().values.push_back({name, Fault(*out), "", true});
      AddFault(c, name + ": " + Fault(*out));
      p.item += 1;
    } else {
      return ShowPrompt(c, {"Аналоговый выход " + std::to_string(channel + 1) + ": " +
                                std::to_string(static_cast<int>(ma)) + " мА. Прибор показывает это значение?",
                            true, true, 0});
    }
  } else if (p.answer) {
    const Answer answer = *p.answer;
    ClosePrompt(c.s, c.link);
    p.answer.reset();
    if (answer == Answer::Yes) p.passedItems += 1;
    if (answer == Answer::No) p.failedItems += 1;
    if (answer == Answer::Skip) p.skippedItems += 1;
    c.step().values.push_back({name,
                               answer == Answer::Yes  ? "подтверждено"
                               : answer == Answer::No ? "не подтверждено"
                                                      : "пропущено",
                               "", answer == Answer::No});
    if (answer == Answer::No) AddFault(c, name + ": не подтверждено");
    p.item += 1;
  } else if (c.s.prompt) {
    return;  // waiting for the operator
  }
  if (p.item < Map::kAnalogCount * points) {
    c.s.analogTouched = true;
    const int32_t ch = p.item / points;
    return SendFresh(
        c, WriteRegister(Map::kAnalogFirst + ch, AnalogCount(kAnalogPointsMa[static_cast<size_t>(p.item % points)])));
  }
  EndStep(c, ItemsVerdict(p));
}

// --- "Память": read the stored address, write the same value back, read again.
std::vector<uint8_t> MemoryRead() { return {0, Map::kReadMemory, 0, kAddressCell, 1}; }

std::optional<uint8_t> MemoryValue(const Outcome& out, uint8_t function) {
  const auto& r = out.reply;
  if (out.verdict != Modbus::Verdict::Good || r.size() < 8 || r[1] != function || r[2] != 0 || r[3] != kAddressCell ||
      r[4] < 1)
    return std::nullopt;
  return r[5];
}

void MemoryStep(Ctx& c, const Outcome* out) {
  StepProgress& p = c.p();
  auto& v = c.step().values;
  if (!out) return SendFresh(c, MemoryRead());
  if (Repeat(c, *out)) return;
  if (p.phase == 0) {
    const auto value = MemoryValue(*out, Map::kReadMemory);
    if (!value) return EndStep(c, Verdict::Failed, "чтение: " + Fault(*out));
    v.push_back({"Адрес Modbus, чтение", std::to_string(*value), "", false});
    p.value = *value;
    p.phase = 1;
    // The value just read, and nothing else, goes back: the address never changes.
    return SendFresh(c, {0, Map::kWriteMemory, 0, kAddressCell, 1, *value});
  }
  if (p.phase == 1) {
    const auto echoed = MemoryValue(*out, Map::kWriteMemory);
    v.push_back({"Запись того же значения", echoed ? "подтверждена" : Fault(*out), "", !echoed});
    if (!echoed) AddFault(c, "запись не подтверждена: " + Fault(*out));
    p.phase = 2;
    return SendFresh(c, MemoryRead());
  }
  const auto again = MemoryValue(*out, Map::kReadMemory);
  const bool same = again && p.value && *again == *p.value;
  v.push_back({"Адрес Modbus, чтение после записи", again ? std::to_string(*again) : Fault(*out),
               std::to_string(p.value.value_or(0)), !same});
  if (!same) AddFault(c, again ? "чтения не совпадают" : "второе чтение: " + Fault(*out));
  EndStep(c, p.faults.empty() ? Verdict::Passed : Verdict::Failed);
}

// --- After the steps (or a stop): outputs off, analog outputs to 4 mA.
void Shutdown(Ctx& c, const Outcome* out) {
  StepProgress& p = c.p();
  if (out && Repeat(c, *out)) return;
  while (c.s.shutdownPhase < 2) {
    const int32_t phase = c.s.shutdownPhase++;
    if (phase == 0 && c.s.outputsTouched) return SendFresh(c, WriteRegister(Map::kOutputs, 0));
    if (phase == 1 && c.s.analogTouched) {
      p.item = 0;
      break;
    }
  }
  if (c.s.shutdownPhase == 2 && c.s.analogTouched && p.item < Map::kAnalogCount) {
    return SendFresh(c, WriteRegister(Map::kAnalogFirst + p.item++, 0));
  }
  c.s.running = false;
  c.s.endedMs = c.now;
  if (c.link.events) c.link.events->CheckEnded();
}

void RunStep(Ctx& c, const Outcome* out) {
  if (c.s.current >= c.s.steps.size()) return Shutdown(c, out);
  switch (c.step().id) {
    case StepId::Link: return LinkStep(c, out);
    case StepId::Versions: return VersionsStep(c, out);
    case StepId::Outputs: return OutputsStep(c, out);
    case StepId::Inputs: return InputsStep(c, out);
    case StepId::Analog: return AnalogStep(c, out);
    case StepId::Memory: return MemoryStep(c, out);
  }
}

// Runs the step under way on `out`; a step that ends starts the next at once, so
// that no tick passes without a request of the check's while it has one to make.
void RunSteps(Ctx& c, const Outcome* out) {
  size_t step = c.s.current;
  RunStep(c, out);
  while (c.s.running && c.s.current != step && !c.s.progress.request && !c.s.prompt) {
    step = c.s.current;
    RunStep(c, nullptr);
  }
}

// One tick of a running check: the outcome of its request judged, the next one queued.
void Advance(CheckState& state, CheckLink& link, int64_t nowMs) {
  Ctx c{state, link, nowMs};
  if (state.current == 0 && state.steps[0].verdict == Verdict::Pending) {
    BeginStep(c);
    return RunSteps(c, nullptr);
  }
  StepProgress& p = state.progress;
  if (p.request) {
    std::optional<Outcome> out = TakeOutcome(state.own, *p.request);
    if (!out) {
      if (nowMs < p.requestDeadlineMs) return;
      Forget(state.own, *p.request);  // never went out (closed port): it counts as unanswered
      out = Outcome{};
    }
    p.request.reset();
    return RunSteps(c, &*out);
  }
  if (p.positions.empty() || state.prompt || p.answer) return RunSteps(c, nullptr);
  // The ring refused the last request: try it again.
  Send(c, p.positions);
}

}  // namespace

void StartCheck(CheckState& state, const CheckOptions& options, int64_t nowMs) {
  state = CheckState{};
  state.options = options;
  state.running = true;
  state.startedMs = nowMs;
  for (StepId id : kAllSteps) state.steps.push_back({id, Verdict::Pending, {}, {}});
}

void AdvanceCheck(CheckState& state, CheckLink& link, int64_t nowMs) {
  if (!state.running) return;
  Advance(state, link, nowMs);
  // An idle poll ahead of the request the check waits for, if never answered, must
  // not hold the check up; the window's own requests are repeated as ever.
  if (state.running && state.progress.request) SendIdleOnce(link.exchange.txQueue);
}

void AnswerPrompt(CheckState& state, Answer answer) {
  if (!state.prompt) return;
  if (!state.prompt->yesNo && answer != Answer::Skip) return;
  if (!state.prompt->skip && answer == Answer::Skip) return;
  state.progress.answer = answer;
}

void StopCheck(CheckState& state, CheckLink& link, int64_t nowMs) {
  if (!state.running || state.stopped) return;
  state.stopped = true;
  ClosePrompt(state, link);
  for (size_t i = state.current; i < state.steps.size(); ++i) {
    StepResult& step = state.steps[i];
    // A fault the step under way has already found stands: stopping must not
    // turn a unit that failed into one that merely went unchecked.
    const StepProgress& p = state.progress;
    const bool faultFound = i == state.current && (p.failedItems > 0 || !p.faults.empty());
    step.verdict = faultFound ? Verdict::Failed : Verdict::Skipped;
    step.note = faultFound ? JoinFaults(p.faults) + (p.faults.empty() ? "" : "; ") + "проверка остановлена"
                           : "проверка остановлена";
    if (i == state.current && link.events) link.events->StepEnded(step);
  }
  if (state.progress.request) Forget(state.own, *state.progress.request);
  state.current = state.steps.size();
  state.progress = StepProgress{};
  Ctx c{state, link, nowMs};
  Shutdown(c, nullptr);
  if (state.running && state.progress.request) SendIdleOnce(link.exchange.txQueue);
}

bool CheckBusy(const CheckState& state) { return state.running; }

Verdict OverallVerdict(const CheckState& state) {
  for (const StepResult& step : state.steps)
    if (step.verdict == Verdict::Failed) return Verdict::Failed;
  if (state.stopped) return Verdict::Skipped;
  for (const StepResult& step : state.steps)
    if (step.verdict == Verdict::Pending || step.verdict == Verdict::Running) return Verdict::Pending;
  return Verdict::Passed;
}

}  // namespace Check
