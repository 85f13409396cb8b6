#pragma once
// ControlToRaw with an offset subtracted before scaling, for the 4-20 mA outputs.
// Kept in a translation unit of its own: only the program with the analog panel
// links it.
#include <cstdint>

#include "arith/text_box.h"

namespace Math {

int32_t ControlToRawWithOffset(const TextBox& box, int32_t min, int32_t max, int32_t offset, double scale);

}  // namespace Math
