#include "arith/control_to_raw.h"

#include "arith/parse_decimal.h"

namespace Math {

int32_t ControlToRaw(const TextBox& box, int32_t min, int32_t max, double scale) {
  return RoundAndClamp(ParseDecimal(box.Text()) / scale, min, max);
}

}  // namespace Math
