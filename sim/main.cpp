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
// Frames end at a line silence of 3.5 characters (1.75 ms above 19200 baud).
// Only frames for the simulator's own address are answered; broadcasts never.
// Standard input carries commands (see --help); its end only stops the reading.
// SIGINT, SIGTERM and the command "quit" end the program with status 0.

#include "sim/commands.h"
#include "sim/crc16.h"
#include "sim/eeprom.h"
#include "sim/faults.h"
#include "sim/modbus_line.h"
#include "sim/parse.h"
#include "sim/registers.h"
#include "sim/responder.h"
#include "sim/serial_setup.h"
#include "sim/wire_log.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

using namespace Sim;

namespace {

constexpr const char* kDefaultSettings = "9600,n,8,2";
constexpr const char* kDefaultProtocolVersion = "1.2";
constexpr const char* kDefaultSoftwareVersion = "2.3";

volatile std::sig_atomic_t stopSignal = 0;

void OnStopSignal(int) { stopSignal = 1; }

void PrintUsage() {
  std::printf(
      "Usage: vtk_sim [--settings S] [--address N] [--io] [fault and value options] DEVICE\n"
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
      "  --help                  this text\n"
      "Each option below runs the standard-input command of the same name at start:\n"
      "  --silence  --drop N  --corrupt N  --delay MS  --split MS  --exception CODE\n"
      "  --noise K  --wrong-address  --wrong-function  --inputs V  --status V\n"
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
      "Tags: RX, BAD (ignored frame), TX, NOISE, DROP (reply not sent), MIX, CMD, ERR, INFO.\n",
      kDefaultSettings, kDefaultProtocolVersion, kDefaultSoftwareVersion, CommandHelp());
}

struct Options {
  std::string device;
  std::string settings = kDefaultSettings;
  uint8_t address = 1;
  bool io = false;
  std::vector<std::string> commands;  // option-given commands, run before the device opens
  std::array<int, 10> loopback{};     // --loopback 1:1,2:2 (output:input)
  int stuckOutput = 0;
  int deadInput = 0;
  bool eepromIgnoresWrites = false;
};

// "1:1,2:2": output k wired to input j; false on anything else.
bool ParseLoopback(std::string_view text, std::array<int, 10>& wires) {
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

// nullopt after printing the reason; 'help' set when --help was asked for.
std::optional<Options> ParseOptions(int argc, char** argv, bool& help) {
  static const std::array<std::string_view, 3> flags = {"silence", "wrong-address", "wrong-function"};
  static const std::array<std::string_view, 12> valued = {"drop",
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
                                                          "settings"};
  Options options;
  options.commands.push_back(std::string("version-protocol ") + kDefaultProtocolVersion);
  options.commands.push_back(std::string("version-software ") + kDefaultSoftwareVersion);
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      help = true;
      return std::nullopt;
    }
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
    if (const auto eq = arg.find('='); eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasValue = true;
    }
    if (arg == "io" && !hasValue) {
      options.io = true;
    } else if (arg == "eeprom-ignores-writes" && !hasValue) {
      options.eepromIgnoresWrites = true;
    } else if (arg == "loopback" || arg == "stuck-output" || arg == "dead-input") {
      if (!hasValue) {
        if (i + 1 >= argc) {
          std::fprintf(stderr, "vtk_sim: --%.*s needs a value\n", static_cast<int>(arg.size()), arg.data());
          return std::nullopt;
        }
        value = argv[++i];
      }
      const auto n = ParseUnsigned(value, arg == "dead-input" ? 6 : 10);
      const bool ok = arg == "loopback" ? ParseLoopback(value, options.loopback) : n && *n > 0;
      if (!ok) {
        std::fprintf(stderr, "vtk_sim: --%.*s: bad value %s\n", static_cast<int>(arg.size()), arg.data(),
                     value.c_str());
        return std::nullopt;
      }
      if (arg == "stuck-output") options.stuckOutput = static_cast<int>(*n);
      if (arg == "dead-input") options.deadInput = static_cast<int>(*n);
    } else if (std::find(flags.begin(), flags.end(), arg) != flags.end() && !hasValue) {
      options.commands.push_back(std::string(arg) + " on");
    } else if (arg == "address" || std::find(valued.begin(), valued.end(), arg) != valued.end()) {
      if (!hasValue) {
        if (i + 1 >= argc) {
          std::fprintf(stderr, "vtk_sim: --%.*s needs a value\n", static_cast<int>(arg.size()), arg.data());
          return std::nullopt;
        }
        value = argv[++i];
      }
      if (arg == "settings") {
        options.settings = value;
      } else if (arg == "address") {
        const auto a = ParseUnsigned(value, 247);
        if (!a || *a == 0) {
          std::fprintf(stderr, "vtk_sim: --address takes 1..247, not %s\n", value.c_str());
          return std::nullopt;
        }
        options.address = static_cast<uint8_t>(*a);
      } else {
        options.commands.push_back(std::string(arg) + " " + value);
      }
    } else {
      std::fprintf(stderr, "vtk_sim: unknown option --%.*s (see --help)\n", static_cast<int>(arg.size()), arg.data());
      return std::nullopt;
    }
  }
  if (options.device.empty()) {
    std::fprintf(stderr, "vtk_sim: no device given (see --help)\n");
    return std::nullopt;
  }
  return options;
}

// Bytes of the frame being received, until the line falls silent.
struct FrameBuffer {
  std::array<uint8_t, 256> bytes{};  // the longest Modbus RTU frame
  size_t size = 0;
  size_t overflow = 0;  // bytes beyond the 256 kept
  std::optional<Clock::time_point> ends;

  void Add(const uint8_t* data, size_t n) {
    const size_t kept = std::min(n, bytes.size() - size);
    std::copy(data, data + kept, bytes.begin() + static_cast<std::ptrdiff_t>(size));
    size += kept;
    overflow += n - kept;
  }
  std::span<const uint8_t> View() const { return std::span(bytes).first(size); }
  void Clear() {
    size = 0;
    overflow = 0;
    ends.reset();
  }
};

// Lines arriving on standard input; an overlong line is dropped whole.
struct LineReader {
  bool open = true;
  std::string pending;
  bool skipping = false;

  template <typename Fn>
  void Feed(const char* data, size_t n, Fn&& onLine) {
    for (size_t i = 0; i < n; ++i) {
      if (data[i] == '\n') {
        if (!skipping) onLine(std::string_view(pending));
        pending.clear();
        skipping = false;
      } else if (pending.size() < 1024) {
        pending += data[i];
      } else {
        skipping = true;
      }
    }
  }
};

class Simulator {
 public:
  Simulator(const SerialSetup& settings, ModbusLine& line, Responder& responder, Registers& registers, Eeprom& eeprom,
            Faults& faults)
      : gap_(FrameGap(settings)),
        line_(line),
        responder_(responder),
        registers_(registers),
        eeprom_(eeprom),
        faults_(faults) {
    stdin_.open = fcntl(STDIN_FILENO, F_GETFD) != -1;
  }

  // Runs until quit or a stop signal (0), or a device failure (1).
  int Run(const sigset_t& waitMask) {
    while (!quit_ && !stopSignal) {
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(line_.Fd(), &readable);
      if (stdin_.open) FD_SET(STDIN_FILENO, &readable);
      timespec timeout{};
      const bool timed = NextTimeout(timeout);
      const int rc = pselect(std::max(line_.Fd(), STDIN_FILENO) + 1, &readable, nullptr, nullptr,
                             timed ? &timeout : nullptr, &waitMask);
      if (rc == -1) {
        if (errno == EINTR) continue;
        LogText("ERR", std::string("select: ") + std::strerror(errno));
        return 1;
      }
      if (rc > 0 && FD_ISSET(line_.Fd(), &readable) && !ReadDevice()) return 1;
      if (rc > 0 && stdin_.open && FD_ISSET(STDIN_FILENO, &readable)) ReadStdin();
      const auto now = Clock::now();
      if (frame_.ends && now >= *frame_.ends) FinishFrame(now);
      SendDue(now);
      SendStream(now);
    }
    return 0;
  }

 private:
  // Time until the frame in progress ends or the next transmission is due; false: wait for input only.
  bool NextTimeout(timespec& out) const {
    std::optional<Clock::time_point> next = frame_.ends;
    if (!outbox_.empty() && (!next || outbox_.front().due < *next)) next = outbox_.front().due;
    if (faults_.StreamRate() > 0 && (!next || streamDue_ < *next)) next = streamDue_;
    if (!next) return false;
    const auto wait = std::max(Clock::duration::zero(), *next - Clock::now());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    out.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    out.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    return true;
  }

  bool ReadDevice() {
    uint8_t chunk[512];
    while (true) {
      const ssize_t n = ::read(line_.Fd(), chunk, sizeof chunk);
      if (n > 0) {
        frame_.Add(chunk, static_cast<size_t>(n));
        frame_.ends = Clock::now() + gap_;
        continue;
      }
      if (n == -1 && errno == EINTR) continue;
      if (n == -1 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      // End of file or an error such as EIO: the other end of the line is gone.
      LogText("ERR", std::string("device closed: ") + (n == 0 ? "end of file" : std::strerror(errno)));
      return false;
    }
  }

  void ReadStdin() {
    char chunk[1024];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n > 0) {
      stdin_.Feed(chunk, static_cast<size_t>(n), [this](std::string_view line) { Command(line); });
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      stdin_.open = false;  // end of commands; the simulator goes on serving the line
    }
  }

  void Command(std::string_view line) {
    const CommandOutcome outcome = RunCommand(line, registers_, eeprom_, faults_);
    if (!outcome.ok)
      LogText("ERR", outcome.text);
    else if (!outcome.text.empty())
      LogText("CMD", outcome.text);
    quit_ = quit_ || outcome.quit;
  }

  void FinishFrame(Clock::time_point now) {
    const auto frame = frame_.View();
    if (frame_.overflow > 0 || frame.size() < 4 || !CrcMatches(frame)) {
      LogBytes("BAD", frame, frame_.overflow);  // a real slave ignores it
      frame_.Clear();
      return;
    }
    LogBytes("RX", frame, 0, now);  // the time a delay counts from
    const auto reply = responder_.Answer(frame);
    frame_.Clear();
    if (!reply) return;
    Faults::Plan plan = faults_.Shape(*reply, now);
    if (plan.mixed) LogText("MIX", plan.mixed);
    if (plan.dropped) {
      LogBytes("DROP", plan.reply);
      return;
    }
    for (auto& send : plan.sends) Schedule(std::move(send));
  }

  void Schedule(Transmission send) {
    const auto at = std::upper_bound(outbox_.begin(), outbox_.end(), send.due,
                                     [](Clock::time_point due, const Transmission& t) { return due < t.due; });
    outbox_.insert(at, std::move(send));
  }

  void SendDue(Clock::time_point now) {
    while (!outbox_.empty() && outbox_.front().due <= now) {
      const Transmission t = std::move(outbox_.front());
      outbox_.erase(outbox_.begin());
      if (!line_.Write(t.bytes)) {
        LogText("ERR", std::string("write failed: ") + std::strerror(errno));
        continue;
      }
      // Logged at the time a chained write counts from: never earlier than
      // the write itself, so a logged gap is never longer than the real one.
      const auto written = Clock::now();
      LogBytes(t.tag, t.bytes, 0, written);
      for (Transmission next : t.then) {
        next.due = written + t.gap;
        Schedule(std::move(next));
      }
    }
  }

  // The noise stream, every 10 ms a chunk of a hundredth of its rate. Not logged
  // (it would drown the log); a chunk the line cannot take now is dropped.
  void SendStream(Clock::time_point now) {
    const unsigned rate = faults_.StreamRate();
    if (rate == 0 || now < streamDue_) return;
    const auto chunk = faults_.StreamChunk(std::max(1U, rate / 100));
    (void)line_.Write(chunk);
    streamDue_ = now + std::chrono::milliseconds(10);
  }

  const Clock::duration gap_;
  ModbusLine& line_;
  Responder& responder_;
  Registers& registers_;
  Eeprom& eeprom_;
  Faults& faults_;
  FrameBuffer frame_;
  LineReader stdin_;
  std::vector<Transmission> outbox_;  // sorted by due time
  Clock::time_point streamDue_{};
  bool quit_ = false;
};

}  // namespace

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
  faults.loopback = options->loopback;
  faults.stuckOutput = options->stuckOutput;
  faults.deadInput = options->deadInput;
  faults.eepromIgnoresWrites = options->eepromIgnoresWrites;
  for (const auto& text : options->commands) {
    const CommandOutcome outcome = RunCommand(text, registers, eeprom, faults);
    if (!outcome.ok) {
      std::fprintf(stderr, "vtk_sim: option refused: %s\n", outcome.text.c_str());
      return 2;
    }
  }

  // Stop signals stay blocked except inside pselect, so none is lost between checks.
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);  // a closed log reader must not kill the line
  std::signal(SIGTTIN, SIG_IGN);  // started with '&' from a terminal: reading stdin fails, the line goes on
  sigset_t stops, waitMask;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigprocmask(SIG_BLOCK, &stops, &waitMask);
  sigdelset(&waitMask, SIGINT);
  sigdelset(&waitMask, SIGTERM);

  std::string error;
  const auto line = ModbusLine::Open(options->device, *settings, options->address, error);
  if (!line) {
    std::fprintf(stderr, "vtk_sim: %s\n", error.c_str());
    return 1;
  }
  LogText("INFO", "ready " + options->device + " " + options->settings + " address " +
                      std::to_string(options->address) + " registers " + std::to_string(Registers::kFirst) + ".." +
                      std::to_string(Registers::kFirst + registers.Count() - 1));

  Responder responder(options->address, registers, eeprom, faults, *line);
  Simulator simulator(*settings, *line, responder, registers, eeprom, faults);
  const int status = simulator.Run(waitMask);
  LogText("INFO", "exit");
  return status;
}
