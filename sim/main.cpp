// vtk_sim: a simulated VTK controller, a Modbus RTU slave on one serial device
// (a pseudo-terminal end or a real port), for demonstrations and end-to-end tests.
//
// Wire log (standard output, one line per event, flushed per line):
//
//   <seconds>.<microseconds> <TAG> <payload>
//
// The time is CLOCK_MONOTONIC. Tags:
//   RX     a frame with a correct checksum, any slave address: hex bytes
//   BAD    a frame ignored for a wrong checksum or fewer than 4 bytes: hex bytes,
//          then "+N" if N more bytes than the 256 kept were received
//   TX     bytes written to the line: a whole reply, or one half of a split reply
//          (with pacing: logged when its last byte went out; cut short by a collision,
//          only the bytes that went out)
//   ECHO   bytes sent straight back as they were heard (option "echo")
//   COLLISION  with pacing, the master's bytes met a reply that was due or going out:
//          "request received while answering: N bytes not sent (collision C)";
//          the rest of the reply is not sent (standard error gets
//          "vtk_sim: collision: " and the same text)
//   NOISE  noise bytes written to the line (fault "noise")
//   DROP   a reply that was built but not sent (fault "drop"): hex bytes
//   MIX    the fault the random mix gave the reply to the frame just received
//   CMD    a command accepted from standard input: the command
//   ERR    a command refused, or a device failure: text
//   INFO   "ready <device> <settings> address <N> registers <first>..<last>" once the
//          device is open; "exit" at the end
// Hex bytes are two capital digits each, separated by single spaces:
//   12.345678 RX 01 03 00 C8 00 08 C5 F2
//
// Frames end at a line silence of 3.5 characters (1.75 ms above 19200 baud), counted
// from the last byte's paced arrival with pacing.
// Only frames for the simulator's own address are answered; broadcasts never.
// Standard input carries commands (see --help); its end only stops the reading.
// SIGINT, SIGTERM and the command "quit" end the program with status 0.

#include "sim/commands.h"
#include "sim/eeprom.h"
#include "sim/event_loop.h"
#include "sim/faults.h"
#include "sim/line_model.h"
#include "sim/modbus_line.h"
#include "sim/options.h"
#include "sim/registers.h"
#include "sim/responder.h"
#include "sim/serial_setup.h"
#include "sim/tcp_gateway.h"
#include "sim/wire_log.h"

#include <cstdio>
#include <string>

using namespace Sim;

int main(int argc, char** argv) {
  bool help = false;
  const auto options = ParseOptions(argc, argv, help);
  if (help) {
    PrintUsage();
    return 0;
  }
  if (!options) return 2;
  const auto settings = ParseSerialSetup(options->settings);
  if (!settings) {
    std::fprintf(stderr, "vtk_sim: bad settings \"%s\", expected for example %s\n", options->settings.c_str(),
                 kDefaultSettings);
    return 2;
  }

  Registers registers(options->io);
  if (!registers.Valid()) {
    std::fprintf(stderr, "vtk_sim: cannot allocate the register map\n");
    return 1;
  }
  Eeprom eeprom(options->address);
  Faults faults;
  LineModel model;
  faults.loopback = options->loopback;
  faults.stuckOutput = options->stuckOutput;
  faults.deadInput = options->deadInput;
  faults.eepromIgnoresWrites = options->eepromIgnoresWrites;
  for (const auto& text : options->commands) {
    const CommandOutcome outcome = RunCommand(text, registers, eeprom, faults, model);
    if (!outcome.ok) {
      std::fprintf(stderr, "vtk_sim: option refused: %s\n", outcome.text.c_str());
      return 2;
    }
  }

  // Stop signals stay blocked except while the loop waits, so none is lost between checks.
  const sigset_t waitMask = BlockStopSignals();

  std::string error;
  std::string device = options->device;
  if (options->tcpPort) {
    const TcpGateway gateway = StartTcpGateway({*options->tcpPort, options->mbap});
    if (gateway.device.empty()) {
      std::fprintf(stderr, "vtk_sim: %s\n", gateway.error.c_str());
      return 1;
    }
    device = gateway.device;
    LogText("INFO", "tcp 127.0.0.1:" + std::to_string(gateway.port) + (options->mbap ? " mbap" : " rtu"));
  }
  const auto line = ModbusLine::Open(device, *settings, options->address, error);
  if (!line) {
    std::fprintf(stderr, "vtk_sim: %s\n", error.c_str());
    return 1;
  }
  LogText("INFO", "ready " + device + " " + options->settings + " address " + std::to_string(options->address) +
                      " registers " + std::to_string(Registers::kFirst) + ".." +
                      std::to_string(Registers::kFirst + registers.Count() - 1));

  Responder responder(options->address, registers, eeprom, faults, *line);
  const int status = RunEventLoop(*settings, *line, responder, registers, eeprom, faults, model, waitMask);
  LogText("INFO", "exit");
  return status;
}
