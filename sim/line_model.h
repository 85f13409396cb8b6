// What the simulated line does beyond a pseudo-terminal's instant bytes: the
// controller's turnaround, an adapter's echo, and each byte's line time (and with
// it a half-duplex line, where talking over the controller garbles its reply).
// Set by the options and commands turnaround, echo, pace and four-wire; "faults off" leaves it.
#pragma once

namespace Sim {

struct LineModel {
  unsigned turnaroundMs = 0;  // the reply starts this long after the request's last byte
  bool echo = false;          // every byte the master sends comes back to it at once
  bool pace = false;          // bytes take their line time both ways; the line is half duplex
  bool fourWire = false;      // with pace: a line each way, so the master's bytes never cut a reply
};

}  // namespace Sim
