#include "check/reply_reading.h"

#include <algorithm>

#include "exchange/controller_map.h"
#include "exchange/frame_meaning.h"

namespace Check {
namespace {

namespace Map = Modbus::Controller;

constexpr size_t kCrcBytes = 2;

bool Checked(const Outcome& out) {
  return out.verdict == Modbus::Verdict::Good || out.verdict == Modbus::Verdict::Exception;
}

// A good reply, from the address and for the function asked.
bool Ours(const Outcome& out) {
  return out.verdict == Modbus::Verdict::Good && out.reply.size() >= 2 + kCrcBytes && !ForeignReply(out);
}

}  // namespace

bool Unanswered(const Outcome& out) {
  return out.verdict == Modbus::Verdict::NoAnswer || out.verdict == Modbus::Verdict::CrcMismatch;
}

bool LinkFailed(const Outcome& out) { return Unanswered(out) || ForeignReply(out).has_value(); }

std::optional<std::string> ForeignReply(const Outcome& out) {
  const auto& asked = out.request;
  const auto& r = out.reply;
  if (!Checked(out) || asked.size() < 2 || r.size() < 2 + kCrcBytes) return std::nullopt;
  if (r[0] != asked[0]) return "ответ с адреса " + std::to_string(r[0]) + " вместо " + std::to_string(asked[0]);
  const auto function = static_cast<uint8_t>(r[1] & ~Map::kExceptionBit);
  if (function != asked[1])
    return "ответ с функцией " + std::to_string(function) + " вместо " + std::to_string(asked[1]);
  return std::nullopt;
}

std::optional<std::vector<uint16_t>> Registers(const Outcome& out, int32_t count) {
  const auto& r = out.reply;
  const auto bytes = static_cast<size_t>(2 * count);
  if (!Ours(out) || count < 1 || r.size() != 3 + bytes + kCrcBytes || r[1] != Map::kReadRegisters || r[2] != bytes)
    return std::nullopt;
  std::vector<uint16_t> regs;
  for (size_t i = 0; i < static_cast<size_t>(count); ++i)
    regs.push_back(static_cast<uint16_t>(r[3 + 2 * i] << 8 | r[4 + 2 * i]));
  return regs;
}

bool Acknowledged(const Outcome& out) {
  const auto& asked = out.request;
  const auto& r = out.reply;
  // The echo holds address, function, register and quantity (function 16) or value (6).
  constexpr size_t kEcho = 6;
  if (!Ours(out) || r.size() != kEcho + kCrcBytes || asked.size() < kEcho) return false;
  if (r[1] != Map::kWriteRegisters && r[1] != Map::kWriteRegister) return false;
  return std::equal(r.begin(), r.begin() + kEcho, asked.begin());
}

std::string FaultText(const Outcome& out) {
  switch (out.verdict) {
    case Modbus::Verdict::NoAnswer: return "нет ответа";
    case Modbus::Verdict::CrcMismatch: return "ошибка КС";
    case Modbus::Verdict::Exception:
    case Modbus::Verdict::Good: break;
  }
  if (const auto foreign = ForeignReply(out)) return *foreign;
  if (out.verdict == Modbus::Verdict::Exception && out.reply.size() >= 3 + kCrcBytes)
    return "исключение " + std::to_string(out.reply[2]) + " (" + Modbus::ExceptionName(out.reply[2]) + ")";
  return "ответ не того вида";
}

}  // namespace Check
