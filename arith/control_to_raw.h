#pragma once
// Text of an edit box to a raw device integer: parsed leniently, scaled, rounded
// half away from zero and clamped into min..max. Never fails.
#include <cstdint>

#include "arith/text_box.h"

namespace Math {

int32_t ControlToRaw(const TextBox& box, int32_t min, int32_t max, double scale);

}  // namespace Math
