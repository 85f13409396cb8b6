#include "arith/parse_decimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace Math {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text after the comma and percent rules, with every blank removed.
std::string Prepare(std::string_view text) {
  std::string s(text);
  if (const auto comma = s.find(','); comma != std::string::npos) s[comma] = '.';
  if (const auto percent = s.find('%'); percent != std::string::npos) s.resize(percent);
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (!IsBlank(c)) out.push_back(c);
  }
  return out;
}

// &H1F or &O17: the longest run of valid digits; overflow saturates.
double ParseRadixInteger(std::string_view s, int radix) {
  double value = 0;
  for (char c : s) {
    int digit = -1;
    if (IsDigit(c))
      digit = c - '0';
    else if (radix == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (radix == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    if (digit < 0 || digit >= radix) break;
    value = value * radix + digit;
  }
  return value;
}

// The power of ten of the first significant digit of a number as collected
// below ("123.4e5" gives 7, "0.001" gives -3), with the exponent saturated:
// whether an out-of-range text is huge or tiny depends on digits and
// exponent together, not on the exponent's sign alone.
int64_t DecimalMagnitude(std::string_view number) {
  constexpr int64_t kSaturate = 1'000'000'000;
  const size_t e = number.find('e');
  const std::string_view mantissa = number.substr(0, e);
  int64_t exponent = 0;
  if (e != std::string_view::npos) {
    size_t i = e + 1;
    const bool negative = i < number.size() && number[i] == '-';
    if (i < number.size() && (number[i] == '-' || number[i] == '+')) ++i;
    for (; i < number.size(); ++i) exponent = std::min(exponent * 10 + (number[i] - '0'), kSaturate);
    if (negative) exponent = -exponent;
  }
  int64_t position = 0;  // power of ten of the digit at hand
  const size_t point = mantissa.find('.');
  size_t intDigits = 0;
  for (char c : mantissa.substr(0, point)) intDigits += IsDigit(c) ? 1U : 0U;
  position = static_cast<int64_t>(intDigits) - 1;
  for (char c : mantissa) {
    if (!IsDigit(c)) continue;
    if (c != '0') return position + exponent;
    --position;
  }
  return -kSaturate;  // all zeros: no magnitude at all, reads as tiny
}

}  // namespace

double ParseDecimal(std::string_view text) {
  const std::string s = Prepare(text);
  if (s.size() >= 2 && s[0] == '&') {
    const char kind = s[1];
    if (kind == 'h' || kind == 'H') return ParseRadixInteger(std::string_view(s).substr(2), 16);
    if (kind == 'o' || kind == 'O') return ParseRadixInteger(std::string_view(s).substr(2), 8);
    return 0;
  }

  // Collect the longest prefix that forms a number, in the form from_chars reads.
  std::string number;
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') number.push_back('-');
    ++i;
  }
  bool digits = false;
  bool point = false;
  for (; i < s.size(); ++i) {
    if (IsDigit(s[i])) {
      number.push_back(s[i]);
      digits = true;
    } else if (s[i] == '.' && !point) {
      number.push_back('.');
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
    size_t j = i + 1;
    std::string exponent = "e";
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponent.push_back(s[j++]);
    const size_t firstDigit = j;
    while (j < s.size() && IsDigit(s[j])) exponent.push_back(s[j++]);
    if (j > firstDigit) number += exponent;
  }

  double value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  (void)end;
  if (ec == std::errc::result_out_of_range) {
    // Too large becomes infinity, too small zero: callers clamp either.
    const bool negative = number.front() == '-';
    if (DecimalMagnitude(number) < 0) return negative ? -0.0 : 0.0;
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  return value;
}

int32_t RoundAndClamp(double x, int32_t min, int32_t max) {
  if (std::isnan(x)) x = 0;
  const double rounded = x > 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5);
  if (rounded < min) return min;
  if (rounded > max) return max;
  return static_cast<int32_t>(rounded);
}

int32_t RoundHalfAway(double x) {
  return RoundAndClamp(x, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

}  // namespace Math
