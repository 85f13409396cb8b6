#include "sim/commands.h"

#include "sim/parse.h"

#include <vector>

namespace Sim {

namespace {

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

CommandOutcome Done(std::string_view line) { return {true, false, std::string(line)}; }

CommandOutcome Refused(std::string_view why) { return {false, false, std::string(why)}; }

}  // namespace

const char* CommandHelp() {
  return "  silence on|off          hear requests but neither execute nor answer them\n"
         "  drop N                  do not send every Nth reply from now on (0: off)\n"
         "  corrupt N               invert the checksum of every Nth reply from now on (0: off)\n"
         "  delay MS                send each reply MS ms after its request (0: off)\n"
         "  split MS                send each reply in two halves MS ms apart (0: off)\n"
         "  exception CODE|off      refuse every request with exception CODE (1..255)\n"
         "  noise K                 send K random bytes once, just before the next reply (0: cancel)\n"
         "  wrong-address on|off    reply as the next slave address (valid checksum)\n"
         "  wrong-function on|off   reply with the next function code (valid checksum)\n"
         "  mix PERCENT [SEED]      give PERCENT % of replies one random fault: drop, corrupt,\n"
         "                          split 60 ms, delay 70 ms or 16 noise bytes (seeded; 0: off)\n"
         "  late-every N            start every Nth reply from now on late-ms after its request's\n"
         "                          last byte, whatever the turnaround (0: off)\n"
         "  late-ms MS              how late such a reply starts (default 100)\n"
         "  second-unit MS|off      a second unit at the same address sends the same reply MS ms\n"
         "                          after the first one's last byte (logged SECOND)\n"
         "  trailing-byte on|off    one stray byte 00 right after every reply (logged TRAIL)\n"
         "  stream B                send random bytes on and on, B per second (0: off; not logged)\n"
         "  faults off              clear every fault above\n"
         "  turnaround MS           start each reply MS ms (0..10000) after the request's last\n"
         "                          byte, never before the frame gap (0: at the gap)\n"
         "  echo on|off             send every byte heard straight back, as an adapter\n"
         "                          without echo suppression does (before any reply)\n"
         "  pace on|off             give each byte its line time both ways, and make the line\n"
         "                          half duplex: a byte heard while a reply is due or going out\n"
         "                          cuts the reply short (logged COLLISION)\n"
         "  four-wire on|off        with pace: a separate pair each way, so a request heard while\n"
         "                          a reply is due or going out does not cut it\n"
         "  inputs V                register 200, discrete inputs\n"
         "  status V                register 201, status word\n"
         "  outputs V               register 202, discrete outputs\n"
         "  register R V            any register of the block (200..207, or 200..205 with --io)\n"
         "  version-protocol X.Y    protocol version (register 206, 204 with --io)\n"
         "  version-software X.Y    software version (register 207, 205 with --io)\n"
         "  eeprom A V              store byte V at EEPROM address A (0..255)\n"
         "  quit                    end the simulator\n"
         "Numbers are decimal or 0x-prefixed hexadecimal; X.Y is major.minor, each 0..255\n"
         "(1.10 is major 1, minor 10), or a plain 16-bit word.\n";
}

CommandOutcome RunCommand(std::string_view line, Registers& registers, Eeprom& eeprom, Faults& faults,
                          LineModel& model) {
  const auto w = Words(line);
  if (w.empty() || w[0].front() == '#') return {true, false, {}};
  const std::string_view verb = w[0];
  std::string canonical(verb);
  for (size_t i = 1; i < w.size(); ++i) {
    canonical += ' ';
    canonical += w[i];
  }

  if (verb == "quit" && w.size() == 1) return {true, true, canonical};

  if (w.size() == 2) {
    const std::string_view arg = w[1];
    if (verb == "silence" || verb == "wrong-address" || verb == "wrong-function" || verb == "echo" || verb == "pace" ||
        verb == "trailing-byte" || verb == "four-wire") {
      const auto on = ParseOnOff(arg);
      if (!on) return Refused("expected on or off: " + canonical);
      bool& flag = verb == "silence"          ? faults.silence
                   : verb == "wrong-address"  ? faults.wrongAddress
                   : verb == "wrong-function" ? faults.wrongFunction
                   : verb == "echo"           ? model.echo
                   : verb == "trailing-byte"  ? faults.trailingByte
                   : verb == "four-wire"      ? model.fourWire
                                              : model.pace;
      flag = *on;
      return Done(canonical);
    }
    if (verb == "turnaround") {
      const auto ms = ParseUnsigned(arg, 10000);
      if (!ms) return Refused("expected a number 0..10000: " + canonical);
      model.turnaroundMs = *ms;
      return Done(canonical);
    }
    if (verb == "second-unit") {
      if (arg == "off") {
        faults.secondUnitMs = -1;
        return Done(canonical);
      }
      const auto ms = ParseUnsigned(arg, 10000);
      if (!ms) return Refused("expected a number 0..10000 or off: " + canonical);
      faults.secondUnitMs = static_cast<int>(*ms);
      return Done(canonical);
    }
    if (verb == "late-every" || verb == "late-ms") {
      const auto n = ParseUnsigned(arg, verb == "late-ms" ? 10000 : 1'000'000);
      if (!n) return Refused("expected a number: " + canonical);
      if (verb == "late-ms")
        faults.lateMs = *n;
      else
        faults.SetLateEvery(*n);
      return Done(canonical);
    }
    if (verb == "faults") {
      if (arg != "off") return Refused("expected off: " + canonical);
      faults.Clear();
      return Done(canonical);
    }
    if (verb == "exception") {
      if (arg == "off") {
        faults.exceptionCode = 0;
        return Done(canonical);
      }
      const auto code = ParseUnsigned(arg, 255);
      if (!code || *code == 0) return Refused("expected a code 1..255 or off: " + canonical);
      faults.exceptionCode = static_cast<uint8_t>(*code);
      return Done(canonical);
    }
    if (verb == "stream") {
      const auto rate = ParseUnsigned(arg, 1'000'000);
      if (!rate) return Refused("expected bytes per second 0..1000000: " + canonical);
      faults.SetStream(*rate);
      return Done(canonical);
    }
    if (verb == "drop" || verb == "corrupt" || verb == "delay" || verb == "split" || verb == "noise") {
      const uint32_t max = verb == "noise" ? 4096 : verb == "delay" || verb == "split" ? 60000 : 1'000'000;
      const auto n = ParseUnsigned(arg, max);
      if (!n) return Refused("expected a number 0.." + std::to_string(max) + ": " + canonical);
      if (verb == "drop")
        faults.SetDropEvery(*n);
      else if (verb == "corrupt")
        faults.SetCorruptEvery(*n);
      else if (verb == "delay")
        faults.delayMs = *n;
      else if (verb == "split")
        faults.splitMs = *n;
      else
        faults.SetNoise(*n);
      return Done(canonical);
    }
    if (verb == "inputs" || verb == "status" || verb == "outputs") {
      const auto v = ParseUnsigned(arg, 0xFFFF);
      if (!v) return Refused("expected a value 0..0xFFFF: " + canonical);
      const uint16_t reg = verb == "inputs"   ? Registers::kInputs
                           : verb == "status" ? Registers::kStatus
                                              : Registers::kOutputs;
      registers.Set(reg, static_cast<uint16_t>(*v));
      return Done(canonical);
    }
    if (verb == "version-protocol" || verb == "version-software") {
      const auto v = ParseVersion(arg);
      if (!v) return Refused("expected MAJOR.MINOR: " + canonical);
      registers.Set(verb == "version-protocol" ? registers.ProtocolRegister() : registers.SoftwareRegister(), *v);
      return Done(canonical);
    }
  }

  if ((w.size() == 2 || w.size() == 3) && verb == "mix") {
    const auto percent = ParseUnsigned(w[1], 100);
    const auto seed = w.size() == 3 ? ParseUnsigned(w[2], 0xFFFFFFFF) : std::optional<uint32_t>(1);
    if (!percent || !seed) return Refused("expected a percentage 0..100 and a seed: " + canonical);
    faults.SetMix(*percent, *seed);
    return Done(canonical);
  }

  if (w.size() == 3 && (verb == "register" || verb == "eeprom")) {
    const auto v = ParseUnsigned(w[2], verb == "register" ? 0xFFFF : 0xFF);
    if (verb == "register") {
      const auto r = ParseUnsigned(w[1], 0xFFFF);
      if (!r || !registers.Readable(*r, 1) || !v)
        return Refused("expected a register of the block and a value 0..0xFFFF: " + canonical);
      registers.Set(static_cast<uint16_t>(*r), static_cast<uint16_t>(*v));
      return Done(canonical);
    }
    const auto a = ParseUnsigned(w[1], Eeprom::kSize - 1);
    if (!a || !v) return Refused("expected an address 0..255 and a byte 0..255: " + canonical);
    eeprom.Poke(static_cast<uint8_t>(*a), static_cast<uint8_t>(*v));
    return Done(canonical);
  }

  return Refused("unknown command: " + canonical);
}

}  // namespace Sim
