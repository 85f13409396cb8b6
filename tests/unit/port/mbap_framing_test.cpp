// Modbus TCP on the way out and back: the request's header, replies cut from the
// stream by their headers' lengths and handed on as RTU frames whose checksum the
// simulator's own CRC judges, and what is dropped (another transaction, bytes no
// header starts, the gateway's own word that the line was silent).
#include "port/mbap_framing.h"

#include <gtest/gtest.h>

#include "tests/support/frame_crc.h"
#include "tests/support/hex.h"

namespace {

using Port::MbapReader;
using Port::TakeMbap;
using Tests::Support::Hex;
using Tests::Support::ToHex;
using Tests::Support::WithCrc;

const auto kStatusPoll = WithCrc(Hex("01 03 00 00 00 02"));
const auto kReplyBody = Hex("01 03 04 00 0A 00 0B");

std::vector<uint8_t> Adu(uint16_t transaction, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out{uint8_t(transaction >> 8), uint8_t(transaction & 0xFF), 0, 0, 0, uint8_t(body.size())};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

TEST(MbapFraming, RequestDropsTheChecksumBehindAHeader) {
  EXPECT_EQ(ToHex(Port::MbapRequest(kStatusPoll, 0x1234)), "12 34 00 00 00 06 01 03 00 00 00 02");
  EXPECT_TRUE(Port::MbapRequest(Hex("01 03 C0"), 1).empty());
}

TEST(MbapFraming, ReplySplitAnywhereIsJoinedIntoOneRtuFrame) {
  const auto adu = Adu(7, kReplyBody);
  for (size_t cut = 1; cut < adu.size(); ++cut) {
    SCOPED_TRACE(cut);
    MbapReader reader;
    const auto first = TakeMbap(reader, std::span(adu).first(cut), 7);
    EXPECT_TRUE(first.rtu.empty());
    const auto second = TakeMbap(reader, std::span(adu).subspan(cut), 7);
    EXPECT_EQ(ToHex(second.rtu), ToHex(WithCrc(kReplyBody)));
    EXPECT_TRUE(reader.pending.empty());
  }
}

TEST(MbapFraming, TwoRepliesInOneSegmentArePartedAndAStaleOneDropped) {
  // The previous request's reply, late, ahead of this one's in the same segment.
  auto segment = Adu(6, Hex("01 03 04 00 01 00 02"));
  const auto current = Adu(7, kReplyBody);
  segment.insert(segment.end(), current.begin(), current.end());
  MbapReader reader;
  const auto taken = TakeMbap(reader, segment, 7);
  EXPECT_EQ(ToHex(taken.rtu), ToHex(WithCrc(kReplyBody)));
  // Dropped, as the exchange would have read it (for the monitor).
  ASSERT_EQ(taken.dropped.size(), 1u);
  EXPECT_EQ(taken.dropped[0].transaction, 6);
  EXPECT_EQ(ToHex(taken.dropped[0].rtu), ToHex(WithCrc(Hex("01 03 04 00 01 00 02"))));
  EXPECT_FALSE(taken.broken);
}

TEST(MbapFraming, BytesNoHeaderStartsAreDroppedAndSaid) {
  const std::vector<uint8_t> cases[] = {
      Hex("00 07 00 01 00 06 01 03 04 00 0A 00"),  // protocol 1
      Hex("00 07 00 00 00 00 01"),                 // length 0
      Hex("00 07 00 00 01 00 01"),                 // length 256
      WithCrc(kReplyBody),                         // an RTU frame on a Modbus TCP link
  };
  for (const auto& bytes : cases) {
    SCOPED_TRACE(ToHex(bytes));
    MbapReader reader;
    const auto taken = TakeMbap(reader, bytes, 7);
    EXPECT_TRUE(taken.rtu.empty());
    EXPECT_TRUE(taken.broken);
    EXPECT_TRUE(reader.pending.empty());
  }
}

TEST(MbapFraming, GatewayExceptionsAreSilenceAndARefusedUserFunctionIsNamed) {
  struct Case {
    const char* body;
    int32_t lineSilent;
    std::optional<uint8_t> refused;
    bool handedOn;
  };
  const Case cases[] = {
      {"01 83 0B", 1, std::nullopt, false},  // the controller did not answer the gateway
      {"01 83 0A", 1, std::nullopt, false},  // no path to the line
      {"01 E4 01", 0, uint8_t{100}, true},   // the gateway knows no function 100
      {"01 E5 01", 0, uint8_t{101}, true},  {"01 83 02", 0, std::nullopt, true},  // the controller's own refusal
      {"01 81 01", 0, std::nullopt, true},                                        // not a user function
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    MbapReader reader;
    const auto taken = TakeMbap(reader, Adu(9, Hex(c.body)), 9);
    EXPECT_EQ(taken.lineSilent, c.lineSilent);
    EXPECT_EQ(ToHex(taken.lineSilentRtu), c.lineSilent > 0 ? ToHex(WithCrc(Hex(c.body))) : "");
    EXPECT_EQ(taken.refusedFunction, c.refused);
    EXPECT_EQ(ToHex(taken.rtu), c.handedOn ? ToHex(WithCrc(Hex(c.body))) : "");
  }
}

TEST(MbapFraming, ShapeOfAReplyTellsTheFraming) {
  EXPECT_TRUE(Port::MbapShaped(Adu(3, kReplyBody), 3));
  EXPECT_FALSE(Port::MbapShaped(Adu(4, kReplyBody), 3));
  EXPECT_FALSE(Port::MbapShaped(WithCrc(kReplyBody), 3));
  EXPECT_FALSE(Port::MbapShaped(Hex("00 03 00 00 00"), 3));  // too short to tell
}

}  // namespace
