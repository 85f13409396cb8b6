#include "exchange/frame_meaning.h"

#include <cmath>

#include "arith/bytes.h"
#include "exchange/controller_map.h"
#include "exchange/version_text.h"

namespace Modbus {
namespace {

namespace C = Controller;

constexpr size_t kCrcBytes = 2;

// The register at byte i (high byte first). Callers check the length first; a
// word past the end reads 0 rather than beyond the frame.
int32_t Word(std::span<const uint8_t> b, size_t i) { return Math::RegisterAt(b, static_cast<int32_t>(i)).value_or(0); }

// 1 байт, 2 байта, 5 байт, 21 байт.
std::string Bytes(int32_t n) {
  const int32_t tens = n % 100;
  const int32_t ones = n % 10;
  const char* word = "байт";
  if (ones >= 2 && ones <= 4 && (tens < 12 || tens > 14)) word = "байта";
  return std::to_string(n) + " " + word;
}

// "1, 3, 6" for the set bits among the first `count`; "нет" when none is set.
std::string BitList(int32_t word, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (((word >> i) & 1) == 0) continue;
    if (!text.empty()) text += ", ";
    text += std::to_string(i + 1);
  }
  return text.empty() ? "нет" : text;
}

// "1.02", "3.12", from the register's high (major) and low (minor) byte.
std::string Version(int32_t word) {
  return VersionText(word >> 8, word & 0xFF, [](int32_t n) { return std::to_string(n); });
}

// "12.00" (a point, whatever the locale of the process).
std::string Milliamperes(int32_t count) {
  const auto hundredths = static_cast<int64_t>(std::llround((C::kAnalogOffsetMa + count * C::kAnalogStepMa) * 100));
  const int64_t cents = hundredths % 100;
  return std::to_string(hundredths / 100) + (cents < 10 ? ".0" : ".") + std::to_string(cents);
}

std::string Registers(int32_t first, int32_t count) {
  if (count == 1) return "регистра " + std::to_string(first);
  return "регистров " + std::to_string(first) + "–" + std::to_string(first + count - 1);
}

std::string Unknown(std::span<const uint8_t> b) {
  if (b.size() < 2) return "Неизвестный кадр";
  return "Неизвестный кадр (функция " + std::to_string(b[1]) + ")";
}

// Memory data of 1 to 4 bytes as one number, most significant first; longer or
// missing data by its length only.
std::string MemoryData(std::span<const uint8_t> b) {
  const int32_t address = Word(b, 2);
  const int32_t count = b[4];
  std::string text = "адрес " + std::to_string(address);
  if (count < 1 || count > 4 || b.size() < 5 + static_cast<size_t>(count)) return text + ", " + Bytes(count);
  uint32_t value = 0;
  for (int32_t i = 0; i < count; ++i) value = value * 256 + b[5 + static_cast<size_t>(i)];
  text += " = " + std::to_string(value);
  if (count > 1) text += ", " + Bytes(count);
  return text;
}

bool IsAnalogRegister(int32_t reg, const Variant& variant) {
  return variant.hasAnalogPanel && reg >= C::kAnalogFirst && reg < C::kAnalogFirst + C::kAnalogCount;
}

std::string WriteOneRegister(int32_t reg, int32_t value, const Variant& variant) {
  if (reg == C::kOutputs) return "Запись выходов: " + BitList(value, C::kOutputCount);
  if (IsAnalogRegister(reg, variant))
    return "Запись выхода 4-20 мА " + std::to_string(reg - C::kAnalogFirst + 1) + ": " + Milliamperes(value) + " мА (" +
           std::to_string(value) + ")";
  return "Запись регистра " + std::to_string(reg) + " = " + std::to_string(value);
}

std::string RegistersReply(std::span<const uint8_t> b, const Variant& variant) {
  const int32_t count = b[2];
  const size_t data = b.size() - 3;
  // As the window takes them: two bytes are the outputs, a full block the status.
  if (count == 2 && data >= 2) return "Ответ: выходы " + BitList(Word(b, 3), C::kOutputCount);
  if (count == 2 * variant.statusRegisterCount && data >= static_cast<size_t>(count)) {
    const auto at = [&](int32_t index) { return Word(b, 3 + 2 * static_cast<size_t>(index)); };
    return "Ответ: входы " + BitList(at(0), C::kInputCount) + "; версия протокола " +
           Version(at(variant.protocolVersionIndex)) + ", ПО " + Version(at(variant.softwareVersionIndex));
  }
  return "Ответ: регистры, " + Bytes(count);
}

}  // namespace

std::string ExceptionName(uint8_t code) {
  switch (code) {
    case 1: return "недопустимая функция";
    case 2: return "недопустимый адрес данных";
    case 3: return "недопустимое значение данных";
    case 4: return "отказ устройства";
    case 5: return "запрос принят, выполняется";
    case 6: return "устройство занято";
    case 8: return "ошибка чётности памяти";
    case 10: return "шлюз: путь недоступен";
    case 11: return "шлюз: устройство не отвечает";
    default: return "неизвестный код";
  }
}

std::string RequestMeaning(std::span<const uint8_t> frame, const Variant& variant) {
  const auto b = frame.size() >= kCrcBytes ? frame.first(frame.size() - kCrcBytes) : frame.first(0);
  if (b.size() < 2) return Unknown(b);
  switch (b[1]) {
    case C::kReadRegisters:
      if (b.size() < 6) break;
      if (Word(b, 2) == C::kOutputs && Word(b, 4) == 1) return "Чтение выходов";
      if (Word(b, 4) == 0) return "Чтение 0 регистров с " + std::to_string(Word(b, 2));
      return "Чтение " + Registers(Word(b, 2), Word(b, 4));
    case C::kWriteRegister:
      if (b.size() < 6) break;
      return "Запись регистра " + std::to_string(Word(b, 2)) + " = " + std::to_string(Word(b, 4));
    case C::kWriteRegisters:
      if (b.size() < 7) break;
      if (Word(b, 4) == 1 && b.size() >= 9) return WriteOneRegister(Word(b, 2), Word(b, 7), variant);
      if (Word(b, 4) == 0) return "Запись 0 регистров с " + std::to_string(Word(b, 2));
      return "Запись " + Registers(Word(b, 2), Word(b, 4));
    case C::kReadMemory:
      if (b.size() < 5) break;
      return "Чтение памяти: адрес " + std::to_string(Word(b, 2)) + ", " + Bytes(b[4]);
    case C::kWriteMemory:
      if (b.size() < 5) break;
      return "Запись памяти: " + MemoryData(b);
    default: break;
  }
  return Unknown(b);
}

std::string ReplyMeaning(std::span<const uint8_t> bytes, Verdict verdict, const Variant& variant) {
  if (verdict == Verdict::NoAnswer) return "Нет ответа";
  if (verdict == Verdict::CrcMismatch) return "Несовпадение КС";
  const auto b = bytes.size() >= kCrcBytes ? bytes.first(bytes.size() - kCrcBytes) : bytes.first(0);
  if (b.size() < 2) return Unknown(b);
  if ((b[1] & C::kExceptionBit) != 0) {
    if (b.size() < 3) return Unknown(b);
    return "Исключение " + std::to_string(b[2]) + ": " + ExceptionName(b[2]);
  }
  switch (b[1]) {
    case C::kReadRegisters:
      if (b.size() < 3) break;
      return RegistersReply(b, variant);
    case C::kWriteRegister:
      if (b.size() < 6) break;
      return "Ответ: регистр " + std::to_string(Word(b, 2)) + " = " + std::to_string(Word(b, 4));
    case C::kWriteRegisters:
      if (b.size() < 6) break;
      if (Word(b, 2) == C::kOutputs && Word(b, 4) == 1) return "Ответ: выходы записаны";
      if (Word(b, 4) == 1) return "Ответ: записан регистр " + std::to_string(Word(b, 2));
      return "Ответ: записаны регистры " + std::to_string(Word(b, 2)) + "–" +
             std::to_string(Word(b, 2) + Word(b, 4) - 1);
    case C::kReadMemory:
    case C::kWriteMemory:
      if (b.size() < 5) break;
      return "Ответ: память, " + MemoryData(b);
    default: break;
  }
  return Unknown(b);
}

bool IsIdleRequest(std::span<const uint8_t> frame, const Variant& variant) {
  if (frame.size() != 8) return false;
  if (frame[1] == C::kReadRegisters)
    return Word(frame, 2) == C::kStatusBlock && Word(frame, 4) == variant.statusRegisterCount;
  return frame[1] == C::kWriteRegister && Word(frame, 2) == C::kTransaction;
}

}  // namespace Modbus
