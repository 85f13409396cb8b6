#include "arith/format_scaled.h"

#include <algorithm>
#include <cfenv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Math {
namespace {

constexpr int kSignificantDigits = 15;
constexpr int32_t kExactWholeDigits = 6;  // 2^31 * 10^6 < 2^53

// Plain decimal text of a finite value with at most 15 significant digits.
std::string PlainDecimal(double value, std::string_view separator) {
  if (value == 0 || !std::isfinite(value)) return "0";
  char buf[64];
  // d.dddddddddddddde±XX: the 15 significant digits and the decimal exponent.
  std::snprintf(buf, sizeof buf, "%.*e", kSignificantDigits - 1, value);
  std::string text(buf);
  const bool negative = text.front() == '-';
  if (negative) text.erase(0, 1);
  const auto e = text.find('e');
  const int exponent = std::atoi(text.c_str() + e + 1);
  std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string whole;
  std::string fraction;
  const int pointAfter = exponent + 1;  // digits before the decimal point
  if (pointAfter <= 0) {
    whole = "0";
    fraction = std::string(static_cast<size_t>(-pointAfter), '0') + digits;
  } else if (static_cast<size_t>(pointAfter) >= digits.size()) {
    whole = digits + std::string(static_cast<size_t>(pointAfter) - digits.size(), '0');
  } else {
    whole = digits.substr(0, static_cast<size_t>(pointAfter));
    fraction = digits.substr(static_cast<size_t>(pointAfter));
  }
  std::string out = negative ? "-" : "";
  out += whole;
  if (!fraction.empty()) {
    out += separator;
    out += fraction;
  }
  return out;
}

double RoundToEven(double y, int32_t digits) {
  digits = std::clamp(digits, 0, kSignificantDigits);
  const double factor = std::pow(10.0, digits);
  const double scaled = y * factor;
  if (!std::isfinite(scaled)) return y;
  const int previous = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double rounded = std::nearbyint(scaled);
  std::fesetround(previous);
  return rounded / factor;
}

}  // namespace

std::string LocaleDecimalSeparator() {
  const std::lconv* conv = std::localeconv();
  if (conv == nullptr || conv->decimal_point == nullptr || *conv->decimal_point == '\0') return ".";
  return conv->decimal_point;
}

std::string FormatScaled(int32_t x, int32_t digits, double scale, std::string_view unit,
                         std::string_view decimalSeparator) {
  // A raw value shown as it is (the versions on every status poll) is its integer
  // text: x * 10^digits stays below 2^53, so the rounding gives x back exactly.
  std::string out = scale == 1 && digits <= kExactWholeDigits
                        ? std::to_string(x)
                        : PlainDecimal(RoundToEven(static_cast<double>(x) * scale, digits), decimalSeparator);
  out += ' ';
  out += unit;
  return out;
}

void ShowScaled(TextBox& box, int32_t x, int32_t digits, double scale, std::string_view unit,
                std::string_view decimalSeparator) {
  box.SetText(FormatScaled(x, digits, scale, unit, decimalSeparator));
  box.SetBackColor(kColorGreen);
}

}  // namespace Math
