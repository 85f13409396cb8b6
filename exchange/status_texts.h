#pragma once
// Status-line texts of the exchange (UTF-8).

namespace Modbus {

inline constexpr const char* kTextLinkUp = "Связь с контроллером VTK установлена";
inline constexpr const char* kTextCrcMismatch = "Ошибка обмена: Несовпадение КС";
inline constexpr const char* kTextNoAnswer = "Ошибка обмена: Нет ответа от контроллера VTK";
inline constexpr const char* kTextProtocolViolation = " Нарушение протокола, код: ";

}  // namespace Modbus
