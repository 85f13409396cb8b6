#pragma once
// The exchange paced by the line rather than a timer: a step runs when bytes
// arrive and when the time the last step asked for comes (a reply should be
// complete, its time is up, the line falls quiet). After a judged reply `after`
// runs before the next request goes out, so the request that leaves is the one it
// queued, with no idle poll between. A closed port is looked at every 50 ms.
#include <cstdint>
#include <functional>

#include "exchange/exchange_step.h"
#include "port/serial_port_service.h"

namespace App {

enum class RunEnd {
  Done,          // `after` said so
  PortVanished,  // the adapter went away under the run
  Interrupted,   // `interrupted` said so; the caller decides what follows
};

struct PacedRun {
  Modbus::Link& link;
  Port::SerialPortService& port;
  // Called with the monotonic time in ms after every judged reply and every quiet
  // step; false ends the run.
  std::function<bool(int64_t nowMs)> after;
  // Polled at every step: true ends the run at once (a stop signal arrived).
  std::function<bool()> interrupted = [] { return false; };
};

RunEnd RunPacedByLine(PacedRun& run);

}  // namespace App
