#pragma once
// Raw device values to display text.
#include <cstdint>
#include <string>
#include <string_view>

#include "arith/text_box.h"

namespace Math {

// Decimal separator of the C library's current locale ("." when it has none).
std::string LocaleDecimalSeparator();

// x * scale rounded to `digits` decimals (ties to even), written as the shortest
// plain decimal of at most 15 significant digits with the given separator, then
// one blank and the unit. "5 " for x = 5, digits 2, scale 1, empty unit.
std::string FormatScaled(int32_t x, int32_t digits, double scale, std::string_view unit,
                         std::string_view decimalSeparator);

// FormatScaled into the box, then the box's background green: the value came from
// the device. The text goes first, since setting it turns an edited box white.
void ShowScaled(TextBox& box, int32_t x, int32_t digits, double scale, std::string_view unit,
                std::string_view decimalSeparator);

}  // namespace Math
