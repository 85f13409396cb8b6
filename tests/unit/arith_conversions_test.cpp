#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "arith/control_to_raw.h"
#include "arith/control_to_raw_with_offset.h"
#include "arith/format_scaled.h"
#include "arith/parse_decimal.h"
#include "tests/fakes/fake_text_box.h"

namespace {

// Switches LC_NUMERIC to a locale with a decimal comma, under its Linux or its
// Windows name; false when none is installed.
bool SetCommaLocale() {
  for (const char* name : {"ru_RU.UTF-8", "de_DE.UTF-8", "Russian_Russia.1251"})
    if (std::setlocale(LC_NUMERIC, name) != nullptr) return true;
  return false;
}

TEST(ParseDecimal, ReadsTheLeadingNumberLeniently) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"12,5", 12.5}, {"12.5", 12.5}, {"1,2,3", 1.2}, {"50%", 50},         {"7,5 %", 7.5}, {"1 2", 12},
      {"12 mA", 12},  {"", 0},        {"abc", 0},     {"-7", -7},          {"+3", 3},      {" - 4 . 5", -4.5},
      {"\t1\n0", 10}, {".5", 0.5},    {"1.2.3", 1.2}, {"1e3", 1000},       {"1E+2", 100},  {"25D-1", 2.5},
      {"2d", 2},      {"3e+", 3},     {"&HFF", 255},  {"&h1f", 31},        {"&O17", 15},   {"&o8", 0},
      {"&HG", 0},     {"& H 10", 16}, {"&X1", 0},     {"--5", 0},          {"%12", 0},     {"1,5e1", 15},
      {"300", 300},   {"12,6", 12.6}, {"-", 0},       {"1 000,5", 1000.5}, {"Ø5", 0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(Math::ParseDecimal(c.text), c.value) << '"' << c.text << '"';
  }
}

// Beyond the range of a double, huge or tiny is told by digits and exponent
// together, not by the sign of the exponent alone.
TEST(ParseDecimal, HugeNumbersBecomeInfiniteAndTinyOnesZero) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const std::string zeros330(330, '0');
  const std::string zeros400(400, '0');
  struct Case {
    std::string text;
    double value;
  };
  const Case cases[] = {
      {"1e400", inf},
      {"-1e400", -inf},
      {"1e-400", 0},
      {"-1e-400", 0},
      {std::string(5000, '9'), inf},
      {"0," + zeros330 + "1", 0},  // about 10^-331, no exponent
      {"-0." + zeros330 + "1", 0},
      {"1" + zeros400 + "e-10", inf},  // about 10^390 despite a negative exponent
      {"-1" + zeros400 + "e-10", -inf},
      {"0." + zeros400 + "1e+5", 0},       // about 10^-396 despite a positive exponent
      {"1e99999999999999999999999", inf},  // exponent beyond any integer
      {"1e-99999999999999999999999", 0},
      {"0e99999", 0},
      {"00012" + zeros400, inf},
  };
  for (const Case& c : cases) EXPECT_EQ(Math::ParseDecimal(c.text), c.value) << c.text.substr(0, 40);
}

TEST(ParseDecimal, PointIsTheSeparatorUnderAnyLocale) {
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  if (!SetCommaLocale()) GTEST_SKIP() << "no locale with a decimal comma installed";
  EXPECT_DOUBLE_EQ(Math::ParseDecimal("12.5"), 12.5);
  EXPECT_EQ(Math::RoundHalfAway(13), 13);
  std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST(RoundHalfAway, RoundsHalvesAwayFromZero) {
  struct Case {
    double x;
    int32_t r;
  };
  const Case cases[] = {{2.5, 3},
                        {-2.5, -3},
                        {2.4999, 2},
                        {0.49, 0},
                        {0.5, 1},
                        {-0.5, -1},
                        {0, 0},
                        {13, 13},
                        {-0.49, 0},
                        {1e20, std::numeric_limits<int32_t>::max()},
                        {-1e20, std::numeric_limits<int32_t>::min()}};
  for (const Case& c : cases) EXPECT_EQ(Math::RoundHalfAway(c.x), c.r) << c.x;
  EXPECT_EQ(Math::RoundHalfAway(std::nan("")), 0);
}

struct RawCase {
  const char* text;
  int32_t raw;
};

int32_t Raw(const char* text, int32_t min, int32_t max, double scale) {
  Tests::Fakes::FakeTextBox box;
  box.text = text;
  return Math::ControlToRaw(box, min, max, scale);
}

TEST(ControlToRaw, OneByteEntryClampsTo0Through255) {
  const RawCase cases[] = {{"300", 255}, {"-1", 0},  {"12,6", 13}, {"12.4", 12},  {"7,5%", 8},
                           {"", 0},      {"abc", 0}, {"-7", 0},    {"1e20", 255}, {"-1e400", 0}};
  for (const RawCase& c : cases) EXPECT_EQ(Raw(c.text, 0, 255, 1), c.raw) << c.text;
  // Tiny beyond a double is 0, not the upper bound.
  EXPECT_EQ(Raw(("0," + std::string(330, '0') + "1").c_str(), 0, 255, 1), 0);
}

TEST(ControlToRaw, TwoByteEntryClampsToSigned16) {
  const RawCase cases[] = {{"40000", 32767}, {"-40000", -32768}, {"-5", -5}, {"1e400", 32767}};
  for (const RawCase& c : cases) EXPECT_EQ(Raw(c.text, -32768, 32767, 1), c.raw) << c.text;
}

TEST(ControlToRaw, DividesByTheScale) {
  EXPECT_EQ(Raw("2,5", 0, 255, 0.1), 25);
  EXPECT_EQ(Raw("1", 0, 255, 0.5), 2);
}

TEST(ControlToRawWithOffset, CurrentChannelMaps4To20MilliampsOnto16Bits) {
  const RawCase cases[] = {{"4", 0},         {"4,5", 2048}, {"12", 32768},   {"20", 65535}, {"3", 0},
                           {"19.99", 65495}, {"3,5", 0},    {"10,5", 26624}, {"abc", 0},    {"25", 65535}};
  for (const RawCase& c : cases) {
    Tests::Fakes::FakeTextBox box;
    box.text = c.text;
    EXPECT_EQ(Math::ControlToRawWithOffset(box, 0, 65535, 4, 0.00024414), c.raw) << c.text;
  }
  // A tiny current beyond a double is 0 mA, clamped to 4 mA, not 20 mA.
  Tests::Fakes::FakeTextBox box;
  box.text = "0," + std::string(330, '0') + "1";
  EXPECT_EQ(Math::ControlToRawWithOffset(box, 0, 65535, 4, 0.00024414), 0);
}

TEST(FormatScaled, WritesShortestPlainDecimalThenABlank) {
  struct Case {
    int32_t x;
    int32_t digits;
    double scale;
    const char* unit;
    const char* point;
    const char* comma;
  };
  const Case cases[] = {
      {5, 2, 1, "", "5 ", "5 "},
      {1234, 2, 0.01, "", "12.34 ", "12,34 "},
      {-1, 2, 1, "", "-1 ", "-1 "},
      {255, 2, 1, "", "255 ", "255 "},
      {25, 0, 0.1, "", "2 ", "2 "},  // 2.5 to even
      {35, 0, 0.1, "", "4 ", "4 "},  // 3.5 to even
      {125, 2, 0.001, "", "0.12 ", "0,12 "},
      {7, 2, 0.5, "mA", "3.5 mA", "3,5 mA"},
      {0, 2, 1, "", "0 ", "0 "},
      {-2, 0, 0.25, "", "0 ", "0 "},  // -0.5 to even: no minus on zero
      {std::numeric_limits<int32_t>::max(), 2, 1e10, "", "21474836470000000000 ", "21474836470000000000 "},
      {1, 15, 1e-10, "", "0.0000000001 ", "0,0000000001 "},
      // Scale 1 writes the raw integer, whatever the digits.
      {std::numeric_limits<int32_t>::min(), 0, 1, "", "-2147483648 ", "-2147483648 "},
      {std::numeric_limits<int32_t>::max(), 6, 1, "V", "2147483647 V", "2147483647 V"},
      {-1000, 7, 1, "", "-1000 ", "-1000 "},
      {100, -3, 1, "", "100 ", "100 "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Math::FormatScaled(c.x, c.digits, c.scale, c.unit, "."), c.point) << c.x;
    EXPECT_EQ(Math::FormatScaled(c.x, c.digits, c.scale, c.unit, ","), c.comma) << c.x;
  }
}

TEST(ShowScaled, SetsTheTextBeforeTurningTheBoxGreen) {
  Tests::Fakes::FakeTextBox box;  // its SetText turns it white, as the window's change handler does
  Math::ShowScaled(box, 5, 2, 1, "", ".");
  EXPECT_EQ(box.text, "5 ");
  EXPECT_EQ(box.color, Math::kColorGreen);
}

TEST(LocaleDecimalSeparator, FollowsTheCLocale) {
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(Math::LocaleDecimalSeparator(), ".");
  if (SetCommaLocale()) {
    EXPECT_EQ(Math::LocaleDecimalSeparator(), ",");
  }
  std::setlocale(LC_NUMERIC, previous.c_str());
}

}  // namespace
