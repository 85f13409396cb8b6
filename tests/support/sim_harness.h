// Test harness for vtk_sim: the simulator on one end of a pseudo-terminal pair
// (Tests::Support::PtyPair) with its wire log and command input, and a raw master
// on the other end.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "tests/support/child_process.h"
#include "tests/support/pty_pair.h"

namespace Tests::Support {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// One line of the wire log, split into time, tag and the rest.
struct LogLine {
  double time = 0;
  std::string tag;
  std::string rest;
};

// A frame the simulator heard: good (RX) or ignored (BAD).
inline bool IsRequest(const LogLine& l) { return l.tag == "RX" || l.tag == "BAD"; }

// vtk_sim as a child process: arguments, a pipe to its standard input, its log.
// The default waits are generous: they only end a test that would hang on a
// loaded machine; a test that expects nothing passes a short wait of its own.
class SimProcess {
 public:
  // stdinOpen false: the child's standard input is a pipe closed at once (end of file).
  SimProcess(const std::vector<std::string>& args, bool stdinOpen = true);
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // Sends one command line and waits for its CMD acknowledgement.
  bool Command(const std::string& line);
  void CloseStdin();
  // The next log line (after the ones already taken) that satisfies 'match', or nullopt on time-out.
  std::optional<LogLine> Next(const std::function<bool(const LogLine&)>& match,
                              std::chrono::milliseconds timeout = 10000ms);
  std::optional<LogLine> Next(std::string_view tag, std::chrono::milliseconds timeout = 10000ms);
  // Waits for the process to end; its exit status (128 + a signal that ended it), or -1 on time-out.
  int Wait(std::chrono::milliseconds timeout = 10000ms);
  void Signal(int sig);
  pid_t Pid() const { return child_ ? child_->Pid() : -1; }

 private:
  bool Fill(std::chrono::steady_clock::time_point deadline);

  std::unique_ptr<Tests::Support::ChildProcess> child_;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
  std::vector<LogLine> lines_;
  size_t taken_ = 0;
};

// The master end, opened raw: writes frames and collects what comes back.
class RawMaster {
 public:
  explicit RawMaster(const std::string& path);
  ~RawMaster();
  RawMaster(const RawMaster&) = delete;
  RawMaster& operator=(const RawMaster&) = delete;
  bool Ok() const { return fd_ >= 0; }

  void Send(const Bytes& bytes);
  // Bytes received until 'quiet' passes without one (or 'first' passes with none at all).
  Bytes Receive(std::chrono::milliseconds first = 10000ms, std::chrono::milliseconds quiet = 30ms);
  // The same, read by read: each read's bytes and the time it returned (no byte
  // arrived later than its read; a late read only makes the time later).
  struct Arrival {
    std::chrono::steady_clock::time_point at;
    Bytes bytes;
  };
  std::vector<Arrival> ReceiveTimed(std::chrono::milliseconds first = 10000ms, std::chrono::milliseconds quiet = 30ms);
  // Sends the frame with its checksum and returns the reply.
  Bytes Exchange(const Bytes& frame, std::chrono::milliseconds quiet = 30ms);

 private:
  int fd_ = -1;
};

// vtk_sim on one end of a fresh pseudo-terminal pair, a raw master on the other.
struct SimOnPty {
  // Starts vtk_sim with these options (the device added) and opens the master end:
  // empty, or why socat, the simulator or the master end did not come up.
  std::string Start(std::vector<std::string> options = {}, bool stdinOpen = true);

  PtyPair pty;
  std::unique_ptr<SimProcess> sim;
  std::unique_ptr<RawMaster> master;
};

}  // namespace Tests::Support
