// The simulator's event loop: it waits on the line and standard input at once,
// ends a frame at the line's silence, answers it through the responder and the
// fault plan, sends each transmission when it falls due (byte by byte at line
// pace when pacing), and runs the commands that arrive meanwhile.
#pragma once

#include "sim/eeprom.h"
#include "sim/faults.h"
#include "sim/line_model.h"
#include "sim/modbus_line.h"
#include "sim/registers.h"
#include "sim/responder.h"
#include "sim/serial_setup.h"

#include <csignal>

namespace Sim {

// Installs the handlers of SIGINT and SIGTERM (they end the loop), ignores
// SIGPIPE and SIGTTIN, and blocks the stop signals; returns the mask the loop
// waits with, under which they are let through. So no stop is lost between the
// loop's checks.
sigset_t BlockStopSignals();

// Runs until the command "quit" or a stop signal (0), or a device failure (1).
int RunEventLoop(const SerialSetup& settings, ModbusLine& line, Responder& responder, Registers& registers,
                 Eeprom& eeprom, Faults& faults, LineModel& model, const sigset_t& waitMask);

}  // namespace Sim
