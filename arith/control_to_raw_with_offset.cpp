#include "arith/control_to_raw_with_offset.h"

#include "arith/parse_decimal.h"

namespace Math {

int32_t ControlToRawWithOffset(const TextBox& box, int32_t min, int32_t max, int32_t offset, double scale) {
  return RoundAndClamp((ParseDecimal(box.Text()) - offset) / scale, min, max);
}

}  // namespace Math
