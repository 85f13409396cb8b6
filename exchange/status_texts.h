#pragma once
// Status-line texts of the exchange (UTF-8).

namespace Modbus {

inline constexpr const char* kTextLinkUp = "Связь с контроллером VTK установлена";
inline constexpr const char* kTextCrcMismatch = "Ошибка обмена: Несовпадение КС";
inline constexpr const char* kTextNoAnswer = "Ошибка обмена: Нет ответа от контроллера VTK";
// A request refused because the ring was full (the link down for long).
inline constexpr const char* kTextQueueFull = "Очередь запросов переполнена";
inline constexpr const char* kTextProtocolViolation = " Нарушение протокола, код: ";

}  // namespace Modbus
