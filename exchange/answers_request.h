#pragma once
// Whether a frame's address and function can answer a request: the address asked
// (a broadcast is never answered) and the function asked or its exception.
#include <cstdint>
#include <span>

namespace Modbus {

// On purpose: a reply to a memory write may carry another address, since the
// write may just have changed the controller's own; its data still shows.
bool AnswersRequest(std::span<const uint8_t> request, uint8_t address, uint8_t function);

}  // namespace Modbus
