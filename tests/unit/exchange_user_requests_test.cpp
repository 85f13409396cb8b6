// The requests the user's clicks and keys queue, as ring slots in hex (positions
// 0..length), without widgets.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "exchange/analog_request.h"
#include "exchange/user_requests.h"
#include "memory/memory_requests.h"
#include "tests/fakes/engine_fixture.h"
#include "tests/fakes/fake_text_box.h"

namespace {

using Tests::Fakes::Pending;

// Ten outputs are packed into one register, 202 (0xCA), with bit i set for output i. Output 0 and
// output 9 give 0x0201, all ten give 0x03FF, and output 2 alone gives 0x0004.
TEST(UserRequests, OutputsAreWrittenAsTheMaskOfRegister202AndReadBack) {
  struct Case {
    std::vector<bool> on;
    const char* slot;
  };
  const Case cases[] = {
      {{}, "00 10 00 CA 00 01 02 00 00"},
      {{true, false, false, false, false, false, false, false, false, true}, "00 10 00 CA 00 01 02 02 01"},
      {std::vector<bool>(10, true), "00 10 00 CA 00 01 02 03 FF"},
      {std::vector<bool>(16, true), "00 10 00 CA 00 01 02 03 FF"},  // past the tenth: ignored
      {{false, false, true}, "00 10 00 CA 00 01 02 00 04"},
  };
  for (const Case& c : cases) {
    Modbus::TxQueue q;
    // The case's values are copied into a 16-slot array, and the span handed over keeps the case's
    // own length, so even the 16-output case fits.
    std::array<bool, 16> on{};
    std::copy(c.on.begin(), c.on.end(), on.begin());
    ASSERT_TRUE(Modbus::QueueWriteOutputs(q, std::span<const bool>(on.data(), c.on.size())));
    EXPECT_EQ(Pending(q), std::vector<std::string>{c.slot});
  }
  Modbus::TxQueue q;
  ASSERT_TRUE(Modbus::QueueReadOutputs(q));
  EXPECT_EQ(Pending(q), std::vector<std::string>{"00 03 00 CA 00 01"});
}

TEST(UserRequests, AnalogOutputsTakeMilliamperes) {
  struct Case {
    int index;
    const char* text;
    const char* slot;  // empty: nothing queued
  };
  // Index 0 writes register 0xCC and index 1 writes 0xCD. Milliamperes from 4 to 20 map onto
  // 0..0xFFFF: 12 gives 0x8000, "4,5" (comma decimal) gives 0x0800, and 3, 25 and unparsable text
  // clamp to the ends.
  const Case cases[] = {
      {0, "4", "00 10 00 CC 00 01 02 00 00"},
      {0, "12", "00 10 00 CC 00 01 02 80 00"},
      {1, "20", "00 10 00 CD 00 01 02 FF FF"},
      {1, "4,5", "00 10 00 CD 00 01 02 08 00"},
      {0, "3", "00 10 00 CC 00 01 02 00 00"},
      {0, "25", "00 10 00 CC 00 01 02 FF FF"},
      {0, "abc", "00 10 00 CC 00 01 02 00 00"},
      {2, "12", ""},
      {-1, "12", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + " " + c.text);
    Modbus::TxQueue q;
    Tests::Fakes::FakeTextBox box;
    box.text = c.text;
    // The return value is true exactly when a slot was queued, so indices outside 0..1 queue
    // nothing and return false.
    EXPECT_EQ(Modbus::QueueAnalogWrite(q, c.index, box), *c.slot != '\0');
    EXPECT_EQ(Pending(q), *c.slot ? std::vector<std::string>{c.slot} : std::vector<std::string>{});
  }
}

TEST(UserRequests, ParameterEntryIsClampedToItsBytesAsAnUnsignedNumber) {
  struct Case {
    EEPROM::ParamEntry entry;
    const char* text;
    const char* slot;
  };
  // The value is clamped to the entry's byte count and sent big-endian. With one byte, 300 becomes
  // FF, -1 becomes 00 and 12,6 rounds to 0D. With entry {1, 0.5, 10}, 2,5 becomes 05. With two
  // bytes, 3000 becomes 0B B8.
  const Case cases[] = {
      {{1, 1, 10}, "300", "00 65 00 0A 01 FF"},     {{1, 1, 10}, "-1", "00 65 00 0A 01 00"},
      {{1, 1, 10}, "12,6", "00 65 00 0A 01 0D"},    {{1, 0.5, 10}, "2,5", "00 65 00 0A 01 05"},
      {{2, 1, 11}, "-1", "00 65 00 0B 02 00 00"},   {{2, 1, 11}, "70000", "00 65 00 0B 02 FF FF"},
      {{2, 1, 11}, "3000", "00 65 00 0B 02 0B B8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Modbus::TxQueue q;
    Tests::Fakes::FakeTextBox box;
    box.text = c.text;
    ASSERT_TRUE(EEPROM::QueueParamWrite(q, c.entry, box));
    EXPECT_EQ(Pending(q), std::vector<std::string>{c.slot});
  }
}

}  // namespace
