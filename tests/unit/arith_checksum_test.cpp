#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "arith/bytes.h"
#include "arith/checksum.h"

namespace {

struct CrcCase {
  const char* name;
  std::vector<uint8_t> bytes;
  uint16_t crc;
};

class Crc16Vectors : public ::testing::TestWithParam<CrcCase> {};

TEST_P(Crc16Vectors, MatchesTheStandardCheckValues) {
  const CrcCase& c = GetParam();
  EXPECT_EQ(Math::Crc16(c.bytes, static_cast<int32_t>(c.bytes.size()) - 1), c.crc);
}

std::vector<uint8_t> Ascii(std::string_view s) { return {s.begin(), s.end()}; }

INSTANTIATE_TEST_SUITE_P(Frames, Crc16Vectors,
                         ::testing::Values(CrcCase{"StatusPoll", {0x01, 0x03, 0x00, 0xC8, 0x00, 0x08}, 0xF2C5},
                                           CrcCase{"Digits1To9", Ascii("123456789"), 0x4B37},
                                           CrcCase{"OneZeroByte", {0x00}, 0x40BF},
                                           CrcCase{"MemoryRead", {0x01, 0x64, 0x00, 0x0A, 0x01}, 0x90C1},
                                           CrcCase{"MemoryWrite", {0x01, 0x65, 0x00, 0x0A, 0x01, 0x05}, 0x53AC}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Crc16, CoversOnlyUpToLast) {
  const std::array<uint8_t, 4> bytes{0x00, 0xAA, 0xBB, 0xCC};
  EXPECT_EQ(Math::Crc16(bytes, 0), 0x40BF);
}

TEST(Crc16, RefusesRangesOutsideTheFrameOrTheBuffer) {
  std::array<uint8_t, 261> buffer{};
  EXPECT_TRUE(Math::Crc16(buffer, 254).has_value());
  EXPECT_FALSE(Math::Crc16(buffer, 255).has_value());  // more than a frame may hold
  EXPECT_FALSE(Math::Crc16(buffer, -1).has_value());
  const std::array<uint8_t, 3> shortBuffer{1, 2, 3};
  EXPECT_FALSE(Math::Crc16(shortBuffer, 3).has_value());  // would read past the end
}

// A reply is accepted when its last two bytes are the CRC low byte first; swapped
// they only match when both bytes are equal.
TEST(Crc16, ReplyCheckIsLowByteFirst) {
  const std::vector<uint8_t> body{0x01, 0x03, 0x00, 0xC8, 0x00, 0x08};
  const uint16_t crc = *Math::Crc16(body, 5);
  EXPECT_EQ(Math::ByteOf(crc, 0), 0xC5);
  EXPECT_EQ(Math::ByteOf(crc, 1), 0xF2);
}

}  // namespace
