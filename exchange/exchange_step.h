#pragma once
// The 50 ms exchange step: take in the reply to the frame sent last step, check
// it, decode it, and send the next (or the same) request.
#include <cstdint>

#include "exchange/Modbus_lib.h"
#include "exchange/main_window_view.h"
#include "exchange/serial_port.h"
#include "exchange/variant.h"

namespace Modbus {

// What one step works on: the engine state and the seams, all owned by the window.
struct Link {
  ExchangeState& state;
  SerialPort& port;
  MainWindowView& view;
  const Variant& variant;
  const EEPROM::ParamTable& params;
};

// One timer tick. Never sleeps, never reads a clock, never throws. Returns the
// bytes it handed to the port (0: nothing went out), so that the clock's owner
// can space the next step without reading the ring.
int32_t ExchangeStep(Link& link);

// Sends the head request (inserting a status poll or a transaction-number write
// when the ring is empty) with the selected slave address and the CRC. The head
// stays in place until a good reply retires it. Nothing is written to a closed port.
// Returns the bytes written.
int32_t SendRequest(Link& link);

// One byte from the port.
uint8_t ReadPortByte(SerialPort& port);

}  // namespace Modbus
