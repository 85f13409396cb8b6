#pragma once
// Lenient reading of numbers typed by the user. Never fails: text without a
// leading number reads as 0.
#include <cstdint>
#include <string_view>

namespace Math {

// The first comma counts as a decimal point, a percent sign ends the text, blanks
// (space, tab, line feed) are ignored anywhere. Then: optional sign, digits with at
// most one point, optional exponent (E or D); or an integer written &H (hex) or
// &O (octal). Reading stops at the first other character.
double ParseDecimal(std::string_view text);

// Integer part of x + 0.5 for x > 0, of x - 0.5 otherwise: halves away from zero.
// Saturates at the 32-bit limits; NaN gives 0.
int32_t RoundHalfAway(double x);

// RoundHalfAway of x clamped into min..max, without passing through int32 first,
// so that huge or infinite input lands on the nearest bound.
int32_t RoundAndClamp(double x, int32_t min, int32_t max);

}  // namespace Math
