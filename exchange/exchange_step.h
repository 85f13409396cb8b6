#pragma once
// The exchange step: take in the reply to the frame sent before, judge it when it
// is complete or its time is up, and send the next (or the same) request once the
// line is quiet. The line belongs to whoever is talking: no byte is written while a
// reply is arriving, nor within 3.5 characters of the last byte received.
#include <cstdint>
#include <optional>

#include "exchange/Modbus_lib.h"
#include "exchange/main_window_view.h"
#include "exchange/serial_port.h"
#include "exchange/variant.h"

namespace Modbus {

// What one step works on: the engine state and the seams, all owned by the window,
// and the time of the step on the owner's monotonic clock.
struct Link {
  ExchangeState& state;
  SerialPort& port;
  MainWindowView& view;
  const Variant& variant;
  const EEPROM::ParamTable& params;
  int64_t nowUs = 0;
};

struct StepReport {
  bool judged = false;  // a reply (or its absence) was judged
  int32_t sent = 0;     // bytes handed to the port (0: nothing went out)
  // When the step wants to run again: the reply's time is up, it should be complete,
  // or the line falls quiet. None: nothing is awaited before the next tick.
  std::optional<int64_t> wakeUs;
};

// One step: TakeReply, then, unless the reply is still awaited, SendWhenQuiet.
// Never sleeps, never reads a clock, never throws.
StepReport ExchangeStep(Link& link);

// Takes in what the port holds. Judges it when nothing is awaited, when the reply
// is complete (its length follows from the request), or when its time is up;
// otherwise waits (judged false, wakeUs set).
StepReport TakeReply(Link& link);

// Sends the head request unless a reply is still awaited or the line has not been
// quiet for 3.5 characters since the last byte came in (then wakeUs says when).
StepReport SendWhenQuiet(Link& link);

// Sends the head request (inserting a status poll or a transaction-number write
// when the ring is empty) with the selected slave address and the CRC. The head
// stays in place until a good reply retires it. Nothing is written to a closed port.
// Returns the bytes written.
int32_t SendRequest(Link& link);

// One byte from the port.
uint8_t ReadPortByte(SerialPort& port);

}  // namespace Modbus
