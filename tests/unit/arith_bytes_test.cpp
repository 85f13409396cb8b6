#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "arith/bytes.h"

namespace {

TEST(ByteOf, TakesTheTwosComplementPatternApart) {
  struct Case {
    int32_t value;
    uint8_t n;
    uint8_t byte;
  };
  const Case cases[] = {
      {0x1234, 0, 0x34},
      {0x1234, 1, 0x12},
      {0x1234, 2, 0},
      {0x1234, 3, 0},
      {0x1234, 4, 0},
      {-1, 0, 255},
      {-1, 1, 255},
      {-1, 2, 255},
      {-1, 3, 255},
      {-1, 4, 0},
      {-5, 1, 0xFF},
      {-5, 0, 0xFB},
      {std::numeric_limits<int32_t>::min(), 3, 128},
      {0x7F000000, 3, 0x7F},
      {0x00AB0000, 2, 0xAB},
      {123, 255, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Math::ByteOf(c.value, c.n), c.byte) << "value " << c.value << " byte " << int(c.n);
  }
}

TEST(RegisterHighIndex, IsTwoNPlusThree) {
  EXPECT_EQ(Math::RegisterHighIndex(0), 3);
  EXPECT_EQ(Math::RegisterHighIndex(7), 17);
}

TEST(RegisterAt, ReadsAHighByteFirstWordInsideTheBuffer) {
  std::array<uint8_t, 261> rx{};
  rx[3] = 0x01;
  rx[4] = 0x2C;
  rx[259] = 0xAB;
  rx[260] = 0xCD;
  EXPECT_EQ(Math::RegisterAt(rx, 3), 300);
  EXPECT_EQ(Math::RegisterAt(rx, 259), 0xABCD);
  EXPECT_EQ(Math::RegisterAt(rx, 260), std::nullopt);  // would need entry 261
  EXPECT_EQ(Math::RegisterAt(rx, -1), std::nullopt);
}

TEST(ValueFromBytes, TwoBytesAreSignedOthersUnsigned) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::optional<int32_t> value;
  };
  const Case cases[] = {
      {{0xFF, 0xFB}, -5},
      {{0x7F, 0xFF}, 32767},
      {{0x80, 0x00}, -32768},
      {{0xFF}, 255},
      {{0xFF, 0xFF, 0xFF}, 0xFFFFFF},
      {{0x7F, 0xFF, 0xFF, 0xFF}, std::numeric_limits<int32_t>::max()},
      {{0x80, 0x00, 0x00, 0x00}, std::nullopt},  // overflow
      {{}, 0},
  };
  for (const Case& c : cases) {
    std::array<uint8_t, 261> rx{};
    std::copy(c.bytes.begin(), c.bytes.end(), rx.begin() + 5);
    EXPECT_EQ(Math::ValueFromBytes(rx, 5, static_cast<uint8_t>(c.bytes.size())), c.value) << c.bytes.size();
  }
}

TEST(ValueFromBytes, NeverReadsOutsideTheBuffer) {
  std::array<uint8_t, 261> rx{};
  EXPECT_TRUE(Math::ValueFromBytes(rx, 259, 2).has_value());
  EXPECT_FALSE(Math::ValueFromBytes(rx, 260, 2).has_value());
  EXPECT_FALSE(Math::ValueFromBytes(rx, -1, 1).has_value());
  EXPECT_FALSE(Math::ValueFromBytes(rx, 0, 5).has_value());
}

}  // namespace
