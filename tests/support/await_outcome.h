#pragma once
// Exchange steps paced by events instead of a timer: after a step, the test waits
// for the simulator's log line for the frame sent and, as far as asked, for what
// it sent back and for those bytes to reach our port. So the next step sees
// exactly what the simulator sent, however slow the machine.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "exchange/serial_port.h"
#include "tests/support/hex.h"
#include "tests/support/sim_harness.h"

namespace Tests::Support {

// What the simulator does with a request, as far as the next step may wait for.
enum class Await {
  Request,    // hears it only: it stays silent, or answers later than the next step
  FirstSend,  // hears it and sends the first bytes back (noise, or half a split reply)
  Reply,      // hears it and sends its reply (after any noise) or withholds it (a drop)
};

// The frame the simulator heard, and what went wrong (empty when everything
// awaited came). The deadline only ends a test that would hang.
struct Outcome {
  std::string heard;
  std::string failure;
};

inline Outcome AwaitOutcome(SimProcess& sim, Modbus::SerialPort& port, Await await,
                            std::chrono::milliseconds deadline = 20000ms) {
  Outcome outcome;
  const auto request = sim.Next(IsRequest, deadline);
  if (!request) {
    outcome.failure = "the simulator heard no frame";
    return outcome;
  }
  outcome.heard = request->rest;
  if (await == Await::Request) return outcome;
  int32_t bytes = 0;
  for (bool done = false; !done;) {
    const auto sent =
        sim.Next([](const LogLine& l) { return l.tag == "TX" || l.tag == "NOISE" || l.tag == "DROP"; }, deadline);
    if (!sent) {
      outcome.failure = "the simulator sent nothing after " + outcome.heard;
      return outcome;
    }
    if (sent->tag != "DROP") bytes += static_cast<int32_t>(Tests::Support::Hex(sent->rest).size());
    done = await == Await::FirstSend || sent->tag != "NOISE";
  }
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (port.InBufferCount() < bytes && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (port.InBufferCount() < bytes) outcome.failure = "the bytes sent never reached the port";
  return outcome;
}

}  // namespace Tests::Support
