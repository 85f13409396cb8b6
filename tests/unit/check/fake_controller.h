#pragma once
// A controller for the check's unit tests, on the fake port: answers the frame the
// exchange step wrote last, by its own reading of the request (checksum by the
// simulator's CRC), with the rig's faults the tests choose.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/fakes/fake_serial_port.h"
#include "tests/support/frame_crc.h"

namespace Tests::Checks {

struct FakeController {
  uint8_t address = 1;
  std::string speed;  // when set, it answers only while the port runs at these settings
  uint16_t inputs = 0;
  uint16_t outputs = 0;
  std::array<uint16_t, 2> analog{};
  uint16_t protocolVersion = 0x0102;
  uint16_t softwareVersion = 0x030C;
  bool ioVariant = false;  // versions at 204/205, status block of 6
  uint8_t storedAddress = 1;
  std::array<int32_t, 11> wiredTo{};  // output n drives input wiredTo[n] (1..6); 0: not wired
  int32_t stuckOutput = 0;            // this output never switches on
  int32_t stuckOnOutput = 0;          // this output is on whatever is written
  int32_t deadInput = 0;              // this input never shows
  std::array<int32_t, 2> shorted{};   // two inputs shorted together: a signal on one shows on both
  size_t relayFrames = 0;             // the rig's relays follow the outputs this many frames late
  bool eepromIgnoresWrites = false;   // a memory write gets no answer
  // What the memory keeps when `written` is written over `stored`; none: what was written.
  std::function<uint8_t(uint8_t stored, uint8_t written)> eepromKeeps;
  // Asked before each answer: true loses this reply (nothing comes back).
  std::function<bool(const std::vector<uint8_t>& request)> lose;
  // Changes each reply (no checksum yet) before it goes out: another address, another shape.
  std::function<void(std::vector<uint8_t>& reply)> alter;
  // Asked before each answer: true sends it with a wrong checksum.
  std::function<bool(const std::vector<uint8_t>& request)> corrupt;
  // Asked before each answer: true sends the reply to the request before this one
  // instead, as a late reply taken for this one's would read.
  std::function<bool(const std::vector<uint8_t>& request)> behind;
  std::vector<uint8_t> lastReply;  // the reply last made, for `behind`

  std::vector<std::vector<uint8_t>> heard;  // every frame with a good checksum, in order
  uint16_t relaysBefore = 0;                // the outputs as the relays followed them before the last write
  size_t outputsWrittenAt = 0;              // heard.size() at the last write of the outputs

  // The outputs as the rig's relays show them now.
  uint16_t RelayOutputs() const { return heard.size() - outputsWrittenAt >= relayFrames ? outputs : relaysBefore; }

  uint16_t InputsNow() const {
    uint16_t in = inputs;
    const uint16_t driving = RelayOutputs();
    for (int32_t out = 1; out <= 10; ++out)
      if (wiredTo[static_cast<size_t>(out)] != 0 && (driving >> (out - 1) & 1) != 0)
        in = static_cast<uint16_t>(in | 1 << (wiredTo[static_cast<size_t>(out)] - 1));
    if (shorted[0] != 0) {
      const auto pair = static_cast<uint16_t>(1 << (shorted[0] - 1) | 1 << (shorted[1] - 1));
      if ((in & pair) != 0) in = static_cast<uint16_t>(in | pair);
    }
    if (deadInput != 0) in = static_cast<uint16_t>(in & ~(1 << (deadInput - 1)));
    return in;
  }

  std::optional<uint16_t> Register(int32_t reg) const {
    switch (reg) {
      case 200: return InputsNow();
      case 201: return 0;
      case 202: return outputs;
      case 203: return 0;
      case 204: return ioVariant ? protocolVersion : analog[0];
      case 205: return ioVariant ? softwareVersion : analog[1];
      case 206: return ioVariant ? std::nullopt : std::optional<uint16_t>(protocolVersion);
      case 207: return ioVariant ? std::nullopt : std::optional<uint16_t>(softwareVersion);
    }
    return std::nullopt;
  }

  bool Write(int32_t reg, uint16_t value) {
    if (reg == 202) {
      relaysBefore = RelayOutputs();
      outputsWrittenAt = heard.size();
      outputs = static_cast<uint16_t>(value & 0x3FF);
      if (stuckOutput != 0) outputs = static_cast<uint16_t>(outputs & ~(1 << (stuckOutput - 1)));
      if (stuckOnOutput != 0) outputs = static_cast<uint16_t>(outputs | 1 << (stuckOnOutput - 1));
      return true;
    }
    if (reg == 203) return true;
    if (!ioVariant && (reg == 204 || reg == 205)) {
      analog[static_cast<size_t>(reg - 204)] = value;
      return true;
    }
    return false;
  }

  // The reply body (no checksum) to a request, or none.
  std::optional<std::vector<uint8_t>> Reply(const std::vector<uint8_t>& f) {
    if (f.size() < 4 || !Tests::Support::CrcOk(f) || f[0] != address) return std::nullopt;
    heard.push_back(f);
    if (lose && lose(f)) return std::nullopt;
    const uint8_t fn = f[1];
    auto exception = [&](uint8_t code) { return std::vector<uint8_t>{address, static_cast<uint8_t>(fn | 0x80), code}; };
    const int32_t reg = f.size() >= 6 ? f[2] << 8 | f[3] : -1;
    if (fn == 3 && f.size() == 8) {
      const int32_t count = f[4] << 8 | f[5];
      std::vector<uint8_t> r{address, 3, static_cast<uint8_t>(2 * count)};
      for (int32_t i = 0; i < count; ++i) {
        const auto value = Register(reg + i);
        if (!value) return exception(2);
        r.push_back(static_cast<uint8_t>(*value >> 8));
        r.push_back(static_cast<uint8_t>(*value & 0xFF));
      }
      return r;
    }
    if (fn == 6 && f.size() == 8) {
      if (!Write(reg, static_cast<uint16_t>(f[4] << 8 | f[5]))) return exception(2);
      return std::vector<uint8_t>(f.begin(), f.end() - 2);
    }
    if (fn == 16 && f.size() >= 11 && f[6] == 2 * (f[4] << 8 | f[5])) {
      for (int32_t i = 0; i < (f[4] << 8 | f[5]); ++i)
        if (!Write(reg + i, static_cast<uint16_t>(f[7 + 2 * i] << 8 | f[8 + 2 * i]))) return exception(2);
      return std::vector<uint8_t>(f.begin(), f.begin() + 6);
    }
    if ((fn == 100 || fn == 101) && f.size() >= 7 && f[2] == 0 && f[3] == 10 && f[4] == 1) {
      if (fn == 101) {
        if (eepromIgnoresWrites) return std::nullopt;
        if (f.size() != 8) return exception(3);
        storedAddress = eepromKeeps ? eepromKeeps(storedAddress, f[5]) : f[5];
      }
      return std::vector<uint8_t>{address, fn, 0, 10, 1, storedAddress};
    }
    return exception(1);
  }

  // Answers the last frame written since the last call, as the line would bring it.
  void AnswerOn(Tests::Fakes::FakeSerialPort& port, size_t& answered) {
    if (port.written.size() == answered) return;
    answered = port.written.size();
    if (!speed.empty() && port.settings != speed) return;
    const std::vector<uint8_t>& request = port.written.back();
    auto body = Reply(request);
    if (!body) return;
    if (alter) alter(*body);
    std::vector<uint8_t> reply = Tests::Support::WithCrc(*body);
    std::swap(lastReply, reply);
    if (behind && behind(request) && !reply.empty()) {
      port.Queue(reply);
      return;
    }
    reply = lastReply;
    if (corrupt && corrupt(request)) reply.back() ^= 0xFF;
    port.Queue(reply);
  }
};

}  // namespace Tests::Checks
