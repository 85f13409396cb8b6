#include "config/line_settings.h"

#include <array>
#include <limits>

namespace Module2 {
namespace {

std::string_view Trimmed(std::string_view s) {
  constexpr std::string_view kBlanks = " \t";
  const auto first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

std::optional<int32_t> PositiveWhole(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int64_t value = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return static_cast<int32_t>(value);
}

std::optional<LineParity> ParityOf(std::string_view s) {
  if (s.size() != 1) return std::nullopt;
  switch (s[0]) {
    case 'n':
    case 'N': return LineParity::None;
    case 'e':
    case 'E': return LineParity::Even;
    case 'o':
    case 'O': return LineParity::Odd;
    case 'm':
    case 'M': return LineParity::Mark;
    case 's':
    case 'S': return LineParity::Space;
    default: return std::nullopt;
  }
}

std::optional<LineStopBits> StopBitsOf(std::string_view s) {
  if (s == "1") return LineStopBits::One;
  if (s == "1.5") return LineStopBits::OneAndHalf;
  if (s == "2") return LineStopBits::Two;
  return std::nullopt;
}

}  // namespace

std::optional<LineSettings> ParseLineSettings(std::string_view text) {
  std::array<std::string_view, 4> fields;
  size_t count = 0;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    if (count == fields.size()) return std::nullopt;  // a fifth field
    fields[count++] = Trimmed(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (count != fields.size()) return std::nullopt;

  const auto baud = PositiveWhole(fields[0]);
  const auto parity = ParityOf(fields[1]);
  const bool dataOk = fields[2].size() == 1 && fields[2][0] >= '5' && fields[2][0] <= '8';
  const auto stop = StopBitsOf(fields[3]);
  if (!baud || !parity || !dataOk || !stop) return std::nullopt;
  return LineSettings{*baud, *parity, fields[2][0] - '0', *stop};
}

int32_t CharacterHalfBits(const LineSettings& line) {
  const int32_t stopHalves = line.stopBits == LineStopBits::One ? 2 : line.stopBits == LineStopBits::OneAndHalf ? 3 : 4;
  return 2 * (1 + line.dataBits + (line.parity == LineParity::None ? 0 : 1)) + stopHalves;
}

}  // namespace Module2
