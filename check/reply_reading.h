#pragma once
// How the check reads the outcome of a request of its own. The exchange accepts a
// reply on its checksum alone; the check does not: a reply must come from the
// address asked, for the function asked (or its exception), in the length that
// function gives. Anything else is a fault, named in words for the record.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check/own_requests.h"

namespace Check {

// Nothing usable came back (no reply, or a bad checksum).
bool Unanswered(const Outcome& out);

// The link failed this exchange, not the unit: no reply, a bad checksum, or a
// frame that does not answer the request (another address or function: late, or
// another unit's). A try worth repeating; only a reply that answers the request
// can show a fault of the unit.
bool LinkFailed(const Outcome& out);

// A reply with a good checksum from another address or for another function than
// asked: "ответ с адреса 5 вместо 1", "ответ с функцией 4 вместо 3"; none otherwise.
std::optional<std::string> ForeignReply(const Outcome& out);

// The registers of a reply to a read of `count` registers; none for anything else.
std::optional<std::vector<uint16_t>> Registers(const Outcome& out, int32_t count);

// A register write (function 16, or 6) answered by its echo: the same address,
// function, register and quantity as asked.
bool Acknowledged(const Outcome& out);

// Why the reply is not the one asked for: "нет ответа", "ошибка КС",
// "исключение 2 (недопустимый адрес данных)", a foreign reply's words, or
// "ответ не того вида".
std::string FaultText(const Outcome& out);

}  // namespace Check
