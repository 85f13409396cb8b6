/*
 * Turns the command line into Options and prints the help text. ParseOptions walks argv once: a
 * word without "--" is the device, and an option's value comes after "=" or as the next argument.
 * The device, address, settings, reduced controller, gateway and test-rig options fill fields
 * directly. Every flag and valued line, fault or value option is only queued as the text of a
 * standard-input command, which main runs in order before opening the device. The rules between
 * options are checked after the walk, so the order in which options are given does not matter to
 * them.
 */
#include "sim/options.h"

#include "sim/commands.h"
#include "sim/parse.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

namespace Sim {

void PrintUsage() {
  // The four %s take, in order, the default settings, the two default versions and the command
  // list from CommandHelp; a literal percent sign in this text would have to be doubled.
  std::printf(
      "Usage: vtk_sim [--settings S] [--address N] [--io] [line, fault and value options] DEVICE\n"
      "\n"
      "Simulated VTK controller: a Modbus RTU slave on DEVICE (a pseudo-terminal end or\n"
      "a serial port). Answers its own address only, never a broadcast.\n"
      "\n"
      "Options:\n"
      "  --settings S            line settings speed,parity,data,stop (default %s);\n"
      "                          parity n, e or o (pseudo-terminals take n only)\n"
      "  --address N             slave address 1..247 (default 1); also the byte stored\n"
      "                          at EEPROM address 10\n"
      "  --io                    the reduced controller: registers 200..205, versions in 204..205\n"
      "  --tcp PORT              no DEVICE: behind a gateway of its own listening on 127.0.0.1:PORT\n"
      "                          (0: any free port, told in the INFO line \"tcp\"), which passes RTU\n"
      "                          frames through; one master at a time, a second is closed at once\n"
      "  --mbap                  with --tcp: the gateway speaks Modbus TCP instead\n"
      "  --help                  this text\n"
      "Each option below runs the standard-input command of the same name at start:\n"
      "  the line: --turnaround MS  --echo  --pace  --four-wire (a real line's timing; see\n"
      "  the commands)\n"
      "  --silence  --drop N  --corrupt N  --delay MS  --split MS  --exception CODE\n"
      "  --noise K  --wrong-address  --wrong-function  --inputs V  --status V\n"
      "  --late-every N  --late-ms MS  --second-unit MS  --trailing-byte\n"
      "  --outputs V  --version-protocol X.Y (default %s)  --version-software X.Y (default %s)\n"
      "  test rig: --loopback 1:1,2:2 (output:input wiring)  --stuck-output K  --dead-input K\n"
      "  --eeprom-ignores-writes (function 101 never answered)\n"
      "\n"
      "Registers (holding, function 3 read, 6 and 16 write):\n"
      "  200 inputs, 201 status, 202 outputs (r/w), 203 transaction number (r/w),\n"
      "  204..205 analog outputs (r/w), 206 protocol version, 207 software version;\n"
      "  with --io: 204 protocol version, 205 software version. Versions: high byte\n"
      "  major, low byte minor. Other registers: exception 2; other functions: exception 1.\n"
      "Functions 100 (read) and 101 (write) on a 256-byte EEPROM: request address hi,\n"
      "  lo, count [data]; reply address hi, lo, count, data. Count above 80: exception 3;\n"
      "  beyond address 255: exception 2. Erased cells read 0xFF.\n"
      "\n"
      "Commands on standard input, one per line:\n"
      "%s"
      "\n"
      "Standard output is the wire log, one line per event, for example\n"
      "  12.345678 RX 01 03 00 C8 00 08 C5 F2\n"
      "  12.349901 TX 01 03 10 00 00 ...\n"
      "Tags: RX, BAD (ignored frame), TX, NOISE, DROP (reply not sent), MIX, CMD, ERR, INFO,\n"
      "ECHO (bytes sent back with echo on), COLLISION (with pace on: a reply cut short by\n"
      "the master's bytes, also told on standard error), LATE (the reply that follows starts\n"
      "late), TRAIL and SECOND (see the commands), EARLY (a request that began within 3.5\n"
      "characters of a reply's end: the master did not leave the line its silence).\n"
      "\n"
      "With pace on, each byte takes (1 start + data + parity + stop bits) / speed: a\n"
      "request counts as heard when its last byte would have arrived, a reply goes out\n"
      "byte by byte, each byte written when its last bit would have left, and a frame\n"
      "ends 3.5 characters after its last byte's paced arrival. The line is half duplex:\n"
      "a byte from the master while a reply is due (in the turnaround or a delay) or\n"
      "going out stops the reply and every part of it still to come; the TX line then\n"
      "shows only the bytes that went out, and the master's bytes start a new frame.\n",
      kDefaultSettings, kDefaultProtocolVersion, kDefaultSoftwareVersion, CommandHelp());
}

namespace {

// "1:1,2:2": output k wired to input j; false on anything else.
bool ParseLoopback(std::string_view text, std::array<int, 10>& wires) {
  // Each comma-separated pair sets wires[out-1] = in, with out 1..10 and in 1..6 (0x hex allowed).
  // A repeated output keeps its last input, and an empty text or a trailing comma passes. An empty
  // pair, a missing colon or a zero fails, and entries already written stay written when a later
  // pair fails.
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view pair = text.substr(0, comma);
    const size_t colon = pair.find(':');
    if (colon == std::string_view::npos) return false;
    const auto out = ParseUnsigned(std::string(pair.substr(0, colon)), 10);
    const auto in = ParseUnsigned(std::string(pair.substr(colon + 1)), 6);
    if (!out || !in || *out == 0 || *in == 0) return false;
    wires[*out - 1] = static_cast<int>(*in);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return true;
}

}  // namespace

std::optional<Options> ParseOptions(int argc, char** argv, bool& help) {
  static const std::array<std::string_view, 7> flags = {"silence", "wrong-address", "wrong-function", "echo",
                                                        "pace",    "trailing-byte", "four-wire"};
  // These options take a value and, except settings, become "name value" commands; address is
  // handled in the same branch although it is not listed.
  static const std::array<std::string_view, 16> valued = {"late-every",
                                                          "late-ms",
                                                          "second-unit",
                                                          "drop",
                                                          "corrupt",
                                                          "delay",
                                                          "split",
                                                          "exception",
                                                          "noise",
                                                          "inputs",
                                                          "status",
                                                          "outputs",
                                                          "version-protocol",
                                                          "version-software",
                                                          "turnaround",
                                                          "settings"};
  Options options;
  // The default versions are queued first, so a --version-protocol or --version-software given on
  // the line runs after them and wins.
  options.commands.push_back(std::string("version-protocol ") + kDefaultProtocolVersion);
  options.commands.push_back(std::string("version-software ") + kDefaultSoftwareVersion);
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Help ends the walk at once, and later arguments are not checked; an error in an earlier
    // argument has already returned.
    if (arg == "--help" || arg == "-h") {
      help = true;
      return std::nullopt;
    }
    // Any argument that does not start with two dashes is the device, including one like "-x".
    if (arg.substr(0, 2) != "--") {
      if (!options.device.empty()) {
        std::fprintf(stderr, "vtk_sim: more than one device given\n");
        return std::nullopt;
      }
      options.device = arg;
      continue;
    }
    arg.remove_prefix(2);
    std::string value;
    bool hasValue = false;
    // The text is split at the first "=": "--delay=5" gives the name "delay" and the value "5",
    // and "--delay=" gives an empty value.
    if (const auto eq = arg.find('='); eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasValue = true;
    }
    // The boolean options accept no "=", so "--io=1" falls through to the unknown-option error.
    if (arg == "io" && !hasValue) {
      options.io = true;
    } else if (arg == "mbap" && !hasValue) {
      options.mbap = true;
    } else if (arg == "tcp") {
      // --tcp always needs a port. With no argument left, the empty value fails ParseUnsigned, and
      // the message shows nothing after "not".
      if (!hasValue && i + 1 < argc) value = argv[++i];
      const auto port = ParseUnsigned(value, 65535);
      if (!port) {
        std::fprintf(stderr, "vtk_sim: --tcp takes a port 0..65535, not %s\n", value.c_str());
        return std::nullopt;
      }
      // Port 0 is accepted and stored as is.
      options.tcpPort = static_cast<uint16_t>(*port);
    } else if (arg == "eeprom-ignores-writes" && !hasValue) {
      options.eepromIgnoresWrites = true;
    } else if (arg == "loopback" || arg == "stuck-output" || arg == "dead-input") {
      // The value may be joined with "=" or be the next argument; a missing value is an error, not
      // a default.
      if (!hasValue) {
        if (i + 1 >= argc) {
          std::fprintf(stderr, "vtk_sim: --%.*s needs a value\n", static_cast<int>(arg.size()), arg.data());
          return std::nullopt;
        }
        value = argv[++i];
      }
      // The number is also parsed for loopback but used only for the other two: the stuck output
      // must be 1..10 and the dead input 1..6.
      const auto n = ParseUnsigned(value, arg == "dead-input" ? 6 : 10);
      // ParseLoopback writes straight into options.loopback, so several --loopback options add up.
      const bool ok = arg == "loopback" ? ParseLoopback(value, options.loopback) : n && *n > 0;
      if (!ok) {
        std::fprintf(stderr, "vtk_sim: --%.*s: bad value %s\n", static_cast<int>(arg.size()), arg.data(),
                     value.c_str());
        return std::nullopt;
      }
      if (arg == "stuck-output") options.stuckOutput = static_cast<int>(*n);
      if (arg == "dead-input") options.deadInput = static_cast<int>(*n);
    } else if (std::find(flags.begin(), flags.end(), arg) != flags.end() && !hasValue) {
      // A flag becomes "<name> on", so "--pace" queues "pace on". Given with "=", a flag matches
      // no branch and is reported as an unknown option.
      options.commands.push_back(std::string(arg) + " on");
    } else if (arg == "address" || std::find(valued.begin(), valued.end(), arg) != valued.end()) {
      // The next argument is taken as the value whatever it looks like, so "--drop --echo" gives
      // drop the value "--echo".
      if (!hasValue) {
        if (i + 1 >= argc) {
          std::fprintf(stderr, "vtk_sim: --%.*s needs a value\n", static_cast<int>(arg.size()), arg.data());
          return std::nullopt;
        }
        value = argv[++i];
      }
      if (arg == "settings") {
        // The settings are kept as text; main parses them with ParseSerialSetup and exits with
        // status 2 if they are bad.
        options.settings = value;
      } else if (arg == "address") {
        // Decimal or 0x hex, 1..247; 0, the broadcast address, is refused here.
        const auto a = ParseUnsigned(value, 247);
        if (!a || *a == 0) {
          std::fprintf(stderr, "vtk_sim: --address takes 1..247, not %s\n", value.c_str());
          return std::nullopt;
        }
        options.address = static_cast<uint8_t>(*a);
      } else {
        // The value is not checked here. A bad one is reported when main runs the command, gets a
        // refusal and exits with status 2.
        options.commands.push_back(std::string(arg) + " " + value);
      }
    } else {
      std::fprintf(stderr, "vtk_sim: unknown option --%.*s (see --help)\n", static_cast<int>(arg.size()), arg.data());
      return std::nullopt;
    }
  }
  // These checks need the whole line: with --tcp there must be no device, without --tcp there must
  // be one, and --mbap needs --tcp.
  if (options.mbap && !options.tcpPort) {
    std::fprintf(stderr, "vtk_sim: --mbap needs --tcp\n");
    return std::nullopt;
  }
  if (options.tcpPort && !options.device.empty()) {
    std::fprintf(stderr, "vtk_sim: --tcp takes no device\n");
    return std::nullopt;
  }
  if (options.device.empty() && !options.tcpPort) {
    std::fprintf(stderr, "vtk_sim: no device given (see --help)\n");
    return std::nullopt;
  }
  return options;
}

}  // namespace Sim
