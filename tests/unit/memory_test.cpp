/*
 * Checks the EEPROM request builders against the frames they queue. ReadMemoryRequest and
 * WriteMemoryRequest each publish one slot in a TxQueue: function 0x64 or 0x65, a 16-bit address,
 * then a count, or a length and big-endian data. The slot's address byte is 00; the engine test
 * shows the same read leaving as 01 … with a checksum. ReadAllParams and WriteAllParams walk a
 * ParamTable, merging entries whose addresses touch into block frames, and read entry values from
 * text boxes given by index.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/request_ring.h"
#include "memory/block_passes.h"
#include "memory/memory_requests.h"
#include "memory/param_table.h"
#include "tests/fakes/engine_fixture.h"

namespace {

using Tests::Fakes::ToHex;

using Tests::Fakes::Pending;  // every slot published since the ring was empty

// The built table holds one entry: one byte, scale 1, at memory address 10.
TEST(ParamTable, HoldsTheStoredModbusAddress) {
  EEPROM::ParamTable table;
  EEPROM::BuildParamTable(table);
  ASSERT_EQ(table.size(), 1U);
  EXPECT_EQ(table[0].Size, 1);
  EXPECT_EQ(table[0].Scale, 1);
  EXPECT_EQ(table[0].Address, 10);
}

TEST(MemoryRequests, FrameLayouts) {
  struct Case {
    const char* name;
    bool write;
    int32_t address;
    int32_t data;  // count for reads
    uint8_t n;
    const char* slot;
  };
  // Worked examples: a read count of 200 is capped to 0x50 = 80. Address 0x1ABCD keeps only AB CD.
  // Data is big-endian two's complement cut to n bytes, so −5 in two bytes is FF FB. n = 7 is
  // capped to 4.
  const Case cases[] = {
      {"read 1 at 10", false, 10, 1, 0, "00 64 00 0A 01"},
      {"read count capped", false, 10, 200, 0, "00 64 00 0A 50"},
      {"read count 0", false, 10, 0, 0, "00 64 00 0A 00"},
      {"read address low 16 bits", false, 0x1ABCD, 1, 0, "00 64 AB CD 01"},
      {"write 5 in one byte", true, 10, 5, 1, "00 65 00 0A 01 05"},
      {"write 0x1234 in two", true, 10, 0x1234, 2, "00 65 00 0A 02 12 34"},
      {"write -1 in four", true, 258, -1, 4, "00 65 01 02 04 FF FF FF FF"},
      {"write n capped at 4", true, 258, -1, 7, "00 65 01 02 04 FF FF FF FF"},
      {"write -5 in two", true, 10, -5, 2, "00 65 00 0A 02 FF FB"},
  };
  for (const Case& c : cases) {
    Modbus::TxQueue q;
    if (c.write) {
      ASSERT_TRUE(EEPROM::WriteMemoryRequest(q, c.address, c.data, c.n)) << c.name;
    } else {
      // The int32 count is narrowed to uint8_t first; 200 still fits.
      ASSERT_TRUE(EEPROM::ReadMemoryRequest(q, c.address, static_cast<uint8_t>(c.data))) << c.name;
    }
    // Exactly one slot is published per call.
    EXPECT_EQ(q.writeIndex, 1) << c.name;
    EXPECT_EQ(Pending(q), std::vector<std::string>{c.slot}) << c.name;
  }
}

// A length of 0 is refused outright, leaving the queue untouched.
TEST(MemoryRequests, WriteOfNoBytesIsRefused) {
  Modbus::TxQueue q;
  EXPECT_FALSE(EEPROM::WriteMemoryRequest(q, 10, 5, 0));
  EXPECT_TRUE(Modbus::QueueEmpty(q));
}

// Tracks what reaches the wire: the unit address 01 replaces 00, and the checksum is appended.
TEST(MemoryRequests, GoOnTheWireWithAddressAndChecksum) {
  Tests::Fakes::Engine e;
  EEPROM::ReadMemoryRequest(e.state.txQueue, 10, 1);
  e.Step();
  EXPECT_EQ(e.LastSent(), "01 64 00 0A 01 C1 90");
  e.StepWithReply("01 64 00 0A 01 01");
  EEPROM::WriteMemoryRequest(e.state.txQueue, 10, 5, 1);
  // The write queued after the read goes out on a later step; it is checked as the last frame sent
  // once this status-block reply is taken.
  e.StepWithReply("01 03 10 00 00 00 00 00 00 00 01 00 00 00 00 02 05 01 0A");
  EXPECT_EQ(e.LastSent(), "01 65 00 0A 01 05 AC 53");
}

// One table, the box texts by entry index, and the slots expected from the read pass and the write
// pass.
struct PassCase {
  const char* name;
  EEPROM::ParamTable table;
  std::vector<std::string> boxes;
  std::vector<std::string> reads;
  std::vector<std::string> writes;
};

// Lays entries back to back from address 100: Contiguous(3, 2) gives addresses 100, 102 and 104,
// each with scale 1.
EEPROM::ParamTable Contiguous(int count, int32_t size) {
  EEPROM::ParamTable t;
  for (int i = 0; i < count; ++i) t.push_back({size, 1, 100 + i * size});
  return t;
}

// Joins n copies with single spaces: "00" three times gives "00 00 00"; n = 0 gives "".
std::string Repeat(const std::string& unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (out.empty() ? "" : " ") + unit;
  return out;
}

class BlockPasses : public ::testing::TestWithParam<PassCase> {};

TEST_P(BlockPasses, GroupContiguousEntries) {
  const PassCase& c = GetParam();
  // Boxes pair with table entries by index. A case with fewer boxes than entries leaves the rest
  // missing.
  std::vector<Tests::Fakes::FakeTextBox> boxes(c.boxes.size());
  std::vector<const Math::TextBox*> pointers;
  for (size_t i = 0; i < boxes.size(); ++i) {
    boxes[i].text = c.boxes[i];
    pointers.push_back(&boxes[i]);
  }
  Modbus::TxQueue reads;
  EEPROM::ReadAllParams(reads, c.table);
  EXPECT_EQ(Pending(reads), c.reads);
  Modbus::TxQueue writes;
  EEPROM::WriteAllParams(writes, c.table, pointers);
  EXPECT_EQ(Pending(writes), c.writes);
}

// GapSplitsBlocks traced: entries at 10 (one byte) and 11 (two bytes) touch, so one read of 3
// covers them; 20 (0x14) stands alone. Writes open with a zero-length write at entry 0, send the
// blocks from entry 1 on, and close with entry 0 alone. 41 one-byte entries split after the 40th
// (0x28 at 0x64, then 1 at 0x8C = 140), while 40 two-byte entries fit one read of 0x50. "12,6" at
// scale 0.5 is written as 0x19 = 25; "300" at 0.1 as 0x0BB8. In OneEntry, "300" in one byte is
// written as FF.
INSTANTIATE_TEST_SUITE_P(
    Tables, BlockPasses,
    ::testing::Values(
        PassCase{"OneEntry", {{1, 1, 10}}, {"300"}, {"00 64 00 0A 01"}, {"00 65 00 0A 00", "00 65 00 0A 01 FF"}},
        PassCase{"GapSplitsBlocks",
                 {{1, 1, 10}, {2, 1, 11}, {1, 1, 20}},
                 {"7", "-1", "9"},
                 {"00 64 00 0A 03", "00 64 00 14 01"},
                 // the block write clamps -1 to 0..65535; entry 0 goes last on its own
                 {"00 65 00 0A 00", "00 65 00 0B 02 00 00", "00 65 00 14 01 09", "00 65 00 0A 01 07"}},
        PassCase{"FortyOneOneByteEntries",
                 Contiguous(41, 1),
                 {},
                 {"00 64 00 64 28", "00 64 00 8C 01"},
                 {"00 65 00 64 00", "00 65 00 65 28 " + Repeat("00", 40), "00 65 00 64 01 00"}},
        PassCase{"FortyTwoByteEntries",
                 Contiguous(40, 2),
                 {},
                 {"00 64 00 64 50"},
                 // entry 0's closing write keeps its two-byte size
                 {"00 65 00 64 00", "00 65 00 66 4E " + Repeat("00", 78), "00 65 00 64 02 00 00"}},
        PassCase{"ScaledValues",
                 {{1, 0.5, 10}, {2, 0.1, 11}},
                 {"12,6", "300"},
                 {"00 64 00 0A 03"},
                 {"00 65 00 0A 00", "00 65 00 0B 02 0B B8", "00 65 00 0A 01 19"}},
        PassCase{"EmptyTable", {}, {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The pass clamps a two-byte entry into 0..65535, as Enter does (one rule: RangeOf).
TEST(BlockPasses, TwoByteMinusOneIsWrittenAsZeroByThePass) {
  Tests::Fakes::FakeTextBox minusOne;
  minusOne.text = "-1";
  // Entry 0 has a null box pointer.
  const Math::TextBox* boxes[] = {nullptr, &minusOne};
  Modbus::TxQueue q;
  EEPROM::WriteAllParams(q, {{1, 1, 10}, {2, 1, 11}}, boxes);
  // Index 0 is the opening zero-length write; index 1 is the block write for entry 1.
  EXPECT_EQ(Pending(q)[1], "00 65 00 0B 02 00 00");
  EXPECT_EQ(Pending(q)[2], "00 65 00 0A 01 00");  // a missing box reads as empty text
}

}  // namespace
