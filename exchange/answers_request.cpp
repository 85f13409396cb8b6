/*
 * Matches a frame's address and function against a request.
 */
#include "exchange/answers_request.h"

#include "exchange/controller_map.h"

namespace Modbus {

bool AnswersRequest(std::span<const uint8_t> request, uint8_t address, uint8_t function) {
  // A request under two bytes, or sent to address 0, matches nothing.
  if (request.size() < 2 || request[0] == 0) return false;
  const uint8_t asked = request[1];
  // The exception form of the function asked also counts.
  if (function != asked && function != (asked | Controller::kExceptionBit)) return false;
  return address == request[0] || asked == Controller::kWriteMemory;
}

}  // namespace Modbus
