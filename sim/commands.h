// The simulator's command language, shared by standard input (one command a
// line) and the command-line options (each option is turned into a command).
#pragma once

#include "sim/eeprom.h"
#include "sim/faults.h"
#include "sim/line_model.h"
#include "sim/registers.h"

#include <string>
#include <string_view>

namespace Sim {

struct CommandOutcome {
  bool ok = false;
  bool quit = false;
  std::string text;  // the command as understood, or why it was refused
};

// Runs one command line on the simulator's state. Blank lines and '#' comments are ok no-ops.
CommandOutcome RunCommand(std::string_view line, Registers& registers, Eeprom& eeprom, Faults& faults,
                          LineModel& model);

// The command grammar, for --help.
const char* CommandHelp();

}  // namespace Sim
