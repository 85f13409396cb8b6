#include "config/line_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using Module2::LineParity;
using Module2::LineSettings;
using Module2::LineStopBits;
using Module2::ParseLineSettings;

struct ParseCase {
  std::string text;
  std::optional<LineSettings> expected;
};

TEST(LineSettingsText, ParsesTheFourFieldsOrRefusesTheText) {
  const ParseCase cases[] = {
      {"9600,n,8,2", LineSettings{9600, LineParity::None, 8, LineStopBits::Two}},
      {"115200,N,8,1", LineSettings{115200, LineParity::None, 8, LineStopBits::One}},
      {"9600,n,8,1.5", LineSettings{9600, LineParity::None, 8, LineStopBits::OneAndHalf}},
      {"19200,e,7,1", LineSettings{19200, LineParity::Even, 7, LineStopBits::One}},
      {"300,O,5,2", LineSettings{300, LineParity::Odd, 5, LineStopBits::Two}},
      {"1200,m,6,1", LineSettings{1200, LineParity::Mark, 6, LineStopBits::One}},
      {"2400,S,8,1", LineSettings{2400, LineParity::Space, 8, LineStopBits::One}},
      {" 9600 ,\tn , 8,2 ", LineSettings{9600, LineParity::None, 8, LineStopBits::Two}},
      {"09600,n,8,2", LineSettings{9600, LineParity::None, 8, LineStopBits::Two}},
      {"9601,n,8,2", LineSettings{9601, LineParity::None, 8, LineStopBits::Two}},  // any speed: the device judges
      {"2147483647,n,8,1", LineSettings{2147483647, LineParity::None, 8, LineStopBits::One}},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {" , , , ", std::nullopt},
      {"9600,n,8", std::nullopt},
      {"9600,n,8,2,", std::nullopt},
      {"9600,n,8,2,1", std::nullopt},
      {"9600n82", std::nullopt},
      {"0,n,8,2", std::nullopt},
      {"-9600,n,8,2", std::nullopt},
      {"+9600,n,8,2", std::nullopt},
      {"0x2580,n,8,2", std::nullopt},
      {"abc,n,8,2", std::nullopt},
      {"96 00,n,8,2", std::nullopt},
      {"9600.5,n,8,2", std::nullopt},
      {"2147483648,n,8,1", std::nullopt},
      {"99999999999999999999,n,8,1", std::nullopt},
      {"9600,x,8,2", std::nullopt},
      {"9600,,8,2", std::nullopt},
      {"9600,no,8,2", std::nullopt},
      {"9600,n,9,2", std::nullopt},
      {"9600,n,4,2", std::nullopt},
      {"9600,n,08,2", std::nullopt},
      {"9600,n,8,3", std::nullopt},
      {"9600,n,8,0", std::nullopt},
      {"9600,n,8,02", std::nullopt},
      {"9600,n,8,1.0", std::nullopt},
      {"9600,n,8,", std::nullopt},
      {std::string("9600,n,8,2\0", 11), std::nullopt},
      {"9600;n;8;2", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    EXPECT_EQ(ParseLineSettings(c.text), c.expected);
  }
}

TEST(LineSettingsText, SurvivesArbitraryBytes) {
  std::string text;
  for (int i = 0; i < 4096; ++i) {
    text.push_back(static_cast<char>((i * 37 + 11) % 256));
    (void)ParseLineSettings(text);
    (void)ParseLineSettings(std::string_view(text).substr(text.size() / 2));
  }
}

}  // namespace
