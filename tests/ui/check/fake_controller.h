#pragma once
// A controller behind the fake port, for tests that run many exchanges: it answers
// the frame the tool wrote last with the reply the real unit would give, from its
// registers 200..207 and its memory. It answers only at its address and speed.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/fakes/fake_serial_port.h"
#include "tests/support/frame_crc.h"

namespace Tests::Ui {

struct FakeController {
  uint8_t address = 1;
  std::string settings = "9600,n,8,2";  // the line settings it listens at
  int32_t registerCount = 8;            // 6 for the reduced controller
  std::array<uint16_t, 8> registers{0, 0, 0, 0, 0, 0, 0x0102, 0x0312};
  std::array<uint8_t, 256> memory{};
  bool outputsFollowInputs = false;
  // Asked before each reply: true sends it with a wrong checksum.
  std::function<bool(const std::vector<uint8_t>& request)> corrupt;

  // Queues on `port` the reply to the last frame written, if it is for this unit.
  void Answer(Fakes::FakeSerialPort& port) {
    if (port.written.empty() || port.settings != settings) return;
    const std::vector<uint8_t>& f = port.written.back();
    if (f.size() < 4 || f[0] != address || !Tests::Support::CrcOk(f)) return;
    const auto word = [&f](size_t at) { return static_cast<uint16_t>(f[at] << 8 | f[at + 1]); };
    std::vector<uint8_t> r{address, f[1]};
    switch (f[1]) {
      case 3: {
        const int first = word(2) - 200, count = word(4);
        if (first < 0 || first + count > registerCount) return Exception(port, f[1], 2);
        r.push_back(static_cast<uint8_t>(count * 2));
        for (int i = first; i < first + count; ++i) {
          r.push_back(static_cast<uint8_t>(registers[static_cast<size_t>(i)] >> 8));
          r.push_back(static_cast<uint8_t>(registers[static_cast<size_t>(i)] & 0xFF));
        }
        break;
      }
      case 6:
        if (!Set(word(2), word(4))) return Exception(port, f[1], 2);
        r.insert(r.end(), f.begin() + 2, f.begin() + 6);
        break;
      case 16:
        for (int i = 0; i < word(4); ++i)
          if (!Set(static_cast<uint16_t>(word(2) + i), word(7 + 2 * static_cast<size_t>(i))))
            return Exception(port, f[1], 2);
        r.insert(r.end(), f.begin() + 2, f.begin() + 6);
        break;
      case 100:
      case 101: {
        const size_t at = word(2), n = f[4];
        if (at + n > memory.size()) return Exception(port, f[1], 2);
        if (f[1] == 101)
          for (size_t i = 0; i < n; ++i) memory[at + i] = f[5 + i];
        r.insert(r.end(), f.begin() + 2, f.begin() + 5);
        r.insert(r.end(), memory.begin() + static_cast<std::ptrdiff_t>(at),
                 memory.begin() + static_cast<std::ptrdiff_t>(at + n));
        break;
      }
      default: return Exception(port, f[1], 1);
    }
    std::vector<uint8_t> reply = Tests::Support::WithCrc(r);
    if (corrupt && corrupt(f)) reply.back() ^= 0xFF;
    port.Queue(reply);
  }

  void SetInput(int index, bool on) {
    registers[0] = static_cast<uint16_t>(on ? registers[0] | 1U << index : registers[0] & ~(1U << index));
  }

 private:
  bool Set(uint16_t reg, uint16_t value) {
    const int i = reg - 200;
    if (i < 0 || i >= registerCount) return false;
    registers[static_cast<size_t>(i)] = value;
    return true;
  }
  void Exception(Fakes::FakeSerialPort& port, uint8_t function, uint8_t code) const {
    port.Queue(Tests::Support::WithCrc({address, static_cast<uint8_t>(function | 0x80), code}));
  }
};

}  // namespace Tests::Ui
