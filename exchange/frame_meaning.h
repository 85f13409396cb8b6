#pragma once
// What a frame of this controller means, as a short Russian text for the exchange
// monitor. Any bytes are accepted: a frame too short for its function, or of a
// function the tool does not know, is named as unknown; nothing is read past its end.
#include <cstdint>
#include <span>
#include <string>

#include "exchange/traffic_tap.h"
#include "exchange/variant.h"

namespace Modbus {

// A request, slave address to CRC: "Чтение регистров 200–207".
std::string RequestMeaning(std::span<const uint8_t> frame, const Variant& variant);

// The bytes a step took in, with the step's verdict on them: "Ответ: входы 1, 3, 6;
// версия протокола 1.02, ПО 3.12", "Исключение 2: недопустимый адрес данных",
// "Нет ответа", "Несовпадение КС".
std::string ReplyMeaning(std::span<const uint8_t> bytes, Verdict verdict, const Variant& variant);

// "недопустимый адрес данных" for 2; "неизвестный код" for a code Modbus does not name.
std::string ExceptionName(uint8_t code);

// The engine's own requests: the status poll of this program and the transaction write.
bool IsIdleRequest(std::span<const uint8_t> frame, const Variant& variant);

}  // namespace Modbus
