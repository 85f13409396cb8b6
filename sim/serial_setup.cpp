#include "sim/serial_setup.h"

#include <algorithm>
#include <array>

#include "config/line_settings.h"

namespace Sim {

namespace {

using Module2::LineParity;
using Module2::LineStopBits;

// Speeds that every POSIX termios offers; libmodbus silently falls back to 9600 on others.
constexpr std::array kBauds = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};

std::optional<char> ModbusParity(LineParity parity) {
  switch (parity) {
    case LineParity::None: return 'N';
    case LineParity::Even: return 'E';
    case LineParity::Odd: return 'O';
    case LineParity::Mark:
    case LineParity::Space: break;  // libmodbus offers neither
  }
  return std::nullopt;
}

// The settings back in the tool's terms, for its character length.
Module2::LineSettings ToLine(const SerialSetup& settings) {
  return {settings.baud,
          settings.parity == 'N'   ? LineParity::None
          : settings.parity == 'E' ? LineParity::Even
                                   : LineParity::Odd,
          settings.dataBits, settings.stopBits == 1 ? LineStopBits::One : LineStopBits::Two};
}

}  // namespace

std::optional<SerialSetup> ParseSerialSetup(std::string_view text) {
  const auto line = Module2::ParseLineSettings(text);
  if (!line || std::find(kBauds.begin(), kBauds.end(), line->baud) == kBauds.end()) return std::nullopt;
  const auto parity = ModbusParity(line->parity);
  if (!parity || line->stopBits == LineStopBits::OneAndHalf) return std::nullopt;  // termios has no 1.5
  return SerialSetup{line->baud, *parity, line->dataBits, line->stopBits == LineStopBits::Two ? 2 : 1};
}

std::chrono::microseconds FrameGap(const SerialSetup& settings) {
  if (settings.baud > 19200) return std::chrono::microseconds(1750);
  const long long halfBits = Module2::CharacterHalfBits(ToLine(settings));
  // 3.5 characters in microseconds, rounded up.
  const long long micros = (35LL * halfBits * 1'000'000 + 20LL * settings.baud - 1) / (20LL * settings.baud);
  return std::chrono::microseconds(micros);
}

std::chrono::nanoseconds CharacterTime(const SerialSetup& settings) {
  const long long halfBits = Module2::CharacterHalfBits(ToLine(settings));
  // Rounded up: a paced byte never takes less than its time.
  return std::chrono::nanoseconds((halfBits * 1'000'000'000LL + 2LL * settings.baud - 1) / (2LL * settings.baud));
}

}  // namespace Sim
