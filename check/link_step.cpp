#include "check/link_step.h"

#include <algorithm>
#include <cmath>

#include "check/reply_reading.h"
#include "check/step_context.h"

namespace Check {
namespace {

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

void Count(LinkStep& s, const Outcome& out, int32_t statusRegisters) {
  if (out.verdict == Modbus::Verdict::NoAnswer) {
    s.noAnswer += 1;
  } else if (out.verdict == Modbus::Verdict::CrcMismatch) {
    s.crcErrors += 1;
  } else if (const auto foreign = ForeignReply(out)) {
    s.otherKind += 1;
    if (!s.otherKindOf) s.otherKindOf = *foreign;
  } else if (out.verdict == Modbus::Verdict::Exception) {
    s.exceptions += 1;
  } else if (!Registers(out, statusRegisters)) {
    s.otherKind += 1;
    if (!s.otherKindOf) s.otherKindOf = FaultText(out);
  }
  // Only a reply that answers the request has a delay: a garbled, missing or stray
  // frame's first byte says nothing of how soon the unit answers.
  if (out.delayUs && !LinkFailed(out)) s.delaysUs.push_back(*out.delayUs);
}

// The middle delay; of an even number, the mean of the two in the middle.
int64_t Median(std::vector<int64_t> d) {
  std::sort(d.begin(), d.end());
  const size_t n = d.size();
  return n % 2 == 1 ? d[n / 2] : (d[n / 2 - 1] + d[n / 2]) / 2;
}

}  // namespace

void RunStep(StepContext& c, LinkStep& s, const Outcome* out) {
  const Recipe& recipe = c.recipe();
  if (!out && s.sent == 0) s.straysBefore = c.state.own.strays;
  if (out) Count(s, *out, c.link.variant.statusRegisterCount);
  if (s.sent < recipe.exchanges) {
    s.sent += 1;
    return Send(c, StatusRead(c), "связи");
  }
  // A reply that came after its timeout left its request unanswered: that exchange
  // counts once, as late. A second answer or a frame that answers nothing is a
  // fault of the bus (another unit at the address, a wiring fault) beside it.
  const StrayCounts& now = c.state.own.strays;
  const int32_t late = std::min(now.late - s.straysBefore.late, s.noAnswer);
  const int32_t second = now.secondAnswers - s.straysBefore.secondAnswers;
  const int32_t foreign = now.foreign - s.straysBefore.foreign;
  const int32_t strayBytes = now.strayBytes - s.straysBefore.strayBytes;
  const int32_t errors = s.noAnswer + s.crcErrors + s.exceptions + s.otherKind + second + foreign;
  const double share = 100.0 * errors / s.sent;
  const bool good = share <= recipe.maxErrorPercent + 1e-9;
  auto& v = c.step().values;
  v.push_back({"Обменов", std::to_string(s.sent), "", false});
  v.push_back({"Нет ответа", std::to_string(s.noAnswer - late), "", false});
  if (late > 0) v.push_back({"Ответ после тайм-аута", std::to_string(late), "", false});
  v.push_back({"Ошибка КС", std::to_string(s.crcErrors), "", false});
  v.push_back({"Исключения", std::to_string(s.exceptions), "", false});
  if (s.otherKind > 0) v.push_back({"Ответ не того вида", std::to_string(s.otherKind), "", false});
  if (second > 0) v.push_back({"Второй ответ на запрос", std::to_string(second), "", false});
  if (foreign > 0) v.push_back({"Кадр не на свой запрос", std::to_string(foreign), "", false});
  if (strayBytes > 0) v.push_back({"Лишние байты после ответа", std::to_string(strayBytes), "", false});
  v.push_back({"Доля ошибок", Percent(share), "не более " + Percent(recipe.maxErrorPercent), !good});
  if (!s.delaysUs.empty()) {
    v.push_back({"Задержка ответа, медиана", Ms(Median(s.delaysUs)), "", false});
    v.push_back({"Задержка ответа, максимум", Ms(*std::max_element(s.delaysUs.begin(), s.delaysUs.end())), "", false});
  } else {
    v.push_back({"Задержка ответа", "не измерена", "", false});
  }
  if (good) return EndStep(c, Verdict::Passed);
  std::string note = "ошибок " + std::to_string(errors) + " из " + std::to_string(s.sent);
  if (late > 0) note += "; ответ через " + Ms(now.latestUs) + ", тайм-аут " + Ms(now.timeoutUs);
  if (second > 0) note += "; на запрос отвечают дважды (два устройства с одним адресом?)";
  if (s.otherKindOf) note += "; " + *s.otherKindOf;
  EndStep(c, Verdict::Failed, note);
}

}  // namespace Check
