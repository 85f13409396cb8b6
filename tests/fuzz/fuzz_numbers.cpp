// Fuzz target: the number and text conversions on any text. Results are
// clamped into range and never NaN; a plain decimal text reads as the C
// library reads it (strtod, the point as separator), so huge and tiny numbers
// beyond a double land on the right side; a shown value reads back as itself.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "arith/control_to_raw.h"
#include "arith/control_to_raw_with_offset.h"
#include "arith/format_scaled.h"
#include "arith/parse_decimal.h"
#include "tests/fakes/fake_text_box.h"

namespace {

void Check(bool ok, const char* what, std::string_view text) {
  if (ok) return;
  std::fprintf(stderr, "conversion check failed: %s for \"%.*s\"\n", what,
               static_cast<int>(std::min<size_t>(text.size(), 200)), text.data());
  std::abort();
}

// Texts strtod reads the same way: digits, point, comma, exponent, signs.
bool PlainNumberText(std::string_view text) {
  return !text.empty() && text.size() <= 4000 && text.find_first_not_of("0123456789.,eE+-") == std::string_view::npos;
}

// ParseDecimal reads a plain number text as strtod does once the first comma
// is a point; values below any double's precision count as equal.
void CheckAgainstStrtod(const std::string& text) {
  std::string reference = text;
  if (const auto comma = reference.find(','); comma != std::string::npos) reference[comma] = '.';
  const double expected = std::strtod(reference.c_str(), nullptr);
  const double value = Math::ParseDecimal(text);
  const bool bothTiny = std::fabs(expected) < 1e-290 && std::fabs(value) < 1e-290;
  Check(value == expected || bothTiny, "ParseDecimal differs from strtod", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const double value = Math::ParseDecimal(text);
  Check(!std::isnan(value), "ParseDecimal gave NaN", text);

  if (PlainNumberText(text)) {
    CheckAgainstStrtod(text);
    // The same text stretched beyond the range of a double by a run of zeros,
    // at a place the input chooses: short inputs reach huge and tiny numbers.
    std::string stretched = text;
    stretched.insert(data[0] % (size + 1), 330, '0');
    CheckAgainstStrtod(stretched);
  }

  (void)Math::RoundHalfAway(value);

  Tests::Fakes::FakeTextBox box;
  box.text = text;
  struct Range {
    int32_t min, max;
    double scale;
  };
  for (const Range r : {Range{0, 255, 1}, Range{-32768, 32767, 1}, Range{0, 65535, 0.01}, Range{0, 255, 1e-300}}) {
    const int32_t raw = Math::ControlToRaw(box, r.min, r.max, r.scale);
    Check(raw >= r.min && raw <= r.max, "ControlToRaw out of its range", text);
  }
  const int32_t current = Math::ControlToRawWithOffset(box, 0, 65535, 4, 0.00024414);
  Check(current >= 0 && current <= 65535, "ControlToRawWithOffset out of its range", text);

  // A raw value shown with scale 1 reads back as itself, under either separator.
  if (size >= 4) {
    int32_t x = 0;
    std::memcpy(&x, data, sizeof x);
    for (const char* separator : {".", ","}) {
      const std::string shown = Math::FormatScaled(x, 2, 1, "", separator);
      Check(!shown.empty() && shown.back() == ' ', "FormatScaled without its blank", shown);
      Check(Math::ParseDecimal(shown) == x, "a shown raw value does not read back", shown);
    }
    const int32_t digits = static_cast<int8_t>(data[size - 1]);
    (void)Math::FormatScaled(x, digits, value == 0 || !std::isfinite(value) ? 1 : value, "mA", ".");
  }
  return 0;
}
