#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "exchange/serial_port.h"

namespace Tests::Fakes {

// Records frames written, serves queued reply bytes, and fails on demand.
struct FakeSerialPort final : Modbus::SerialPort {
  std::vector<std::vector<uint8_t>> written;
  std::deque<uint8_t> incoming;
  bool open = true;
  bool vanished = false;  // closed because the device went away; cleared by an opening
  std::optional<std::string> settings;
  int32_t commPort = 0;
  int32_t openPort = 0;  // the number really open: an open port stays where it was
  Modbus::PortResult failSettings = Modbus::PortResult::Ok;
  Modbus::PortResult failCommPort = Modbus::PortResult::Ok;
  Modbus::PortResult failOpen = Modbus::PortResult::Ok;
  std::vector<std::string> calls;      // "Settings=..", "CommPort=n", "Open", "Close"
  std::optional<int64_t> firstByteUs;  // what FirstByteUs reports, when set
  std::optional<int64_t> lastByteUs;   // what LastByteUs reports, when set
  // The test's clock: queued bytes arrive at its time (a reply queued between two
  // steps came a whole tick before the second). Without it they carry no time.
  std::function<int64_t()> clock;
  std::optional<int64_t> queuedFirstUs;  // since the last Output
  std::optional<int64_t> queuedLastUs;
  int64_t characterUs = 0;     // what CharacterUs reports: an instant line unless set
  int outputsWhileClosed = 0;  // frames the engine tried to write on a closed port

  void Queue(std::initializer_list<uint8_t> bytes) { Queue(std::vector<uint8_t>(bytes)); }
  void Queue(const std::vector<uint8_t>& bytes) {
    if (clock)
      QueueAt(bytes, clock());
    else
      incoming.insert(incoming.end(), bytes.begin(), bytes.end());
  }
  // Bytes that arrive at `atUs` (a reply still arriving when the next step comes).
  void QueueAt(const std::vector<uint8_t>& bytes, int64_t atUs) {
    incoming.insert(incoming.end(), bytes.begin(), bytes.end());
    if (bytes.empty()) return;
    if (!queuedFirstUs) queuedFirstUs = atUs;
    queuedLastUs = atUs;
  }

  Modbus::PortResult SetSettings(const std::optional<std::string>& s) override {
    calls.push_back("Settings=" + s.value_or("<unset>"));
    if (failSettings != Modbus::PortResult::Ok) return failSettings;
    if (!s || s->empty()) return Modbus::PortResult::SettingsRejected;
    settings = s;
    return Modbus::PortResult::Ok;
  }
  Modbus::PortResult SetCommPort(int32_t n) override {
    calls.push_back("CommPort=" + std::to_string(n));
    if (failCommPort != Modbus::PortResult::Ok) return failCommPort;
    commPort = n;
    return Modbus::PortResult::Ok;
  }
  Modbus::PortResult SetPortOpen(bool o) override {
    calls.push_back(o ? "Open" : "Close");
    if (!o) {
      open = false;
      openPort = 0;
      vanished = false;
      return Modbus::PortResult::Ok;
    }
    if (open) return Modbus::PortResult::Ok;  // already open, on the number it was opened with
    if (failOpen != Modbus::PortResult::Ok) {
      if (failOpen == Modbus::PortResult::SettingsRejected) vanished = false;
      return failOpen;
    }
    open = true;
    openPort = commPort;
    vanished = false;
    return Modbus::PortResult::Ok;
  }
  bool PortOpen() const override { return open; }
  bool Vanished() const override { return vanished && !open; }
  // The device goes away under the open port.
  void Vanish() {
    open = false;
    vanished = true;
  }
  int32_t InBufferCount() override { return open ? static_cast<int32_t>(incoming.size()) : 0; }
  uint8_t Input() override {
    if (incoming.empty()) return 0;
    const uint8_t b = incoming.front();
    incoming.pop_front();
    return b;
  }
  void Output(std::span<const uint8_t> frame) override {
    queuedFirstUs.reset();
    if (open)
      written.emplace_back(frame.begin(), frame.end());
    else
      ++outputsWhileClosed;
  }
  std::optional<int64_t> FirstByteUs() const override { return firstByteUs ? firstByteUs : queuedFirstUs; }
  bool stamped = false;  // what FirstByteStamped reports: FirstByteUs is the byte's own time
  bool FirstByteStamped() const override { return stamped; }
  std::optional<int64_t> LastByteUs() const override { return lastByteUs ? lastByteUs : queuedLastUs; }
  int64_t CharacterUs() const override { return characterUs; }
  bool sending = false;  // what Sending reports: the last frame not yet all handed over
  bool Sending() const override { return sending; }
  bool stampsWanted = true;  // what the owner of the clock last said of arrival stamps
  void WantArrivalStamps(bool wanted) override { stampsWanted = wanted; }
  int32_t leastReplyTimeoutMs = 0;  // what LeastReplyTimeoutMs reports: a gateway's own turn when set
  int32_t LeastReplyTimeoutMs() const override { return leastReplyTimeoutMs; }
};

}  // namespace Tests::Fakes
