#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "exchange/request_ring.h"
#include "tests/fakes/engine_fixture.h"

namespace {

using Modbus::TxQueue;

bool PublishNumbered(TxQueue& q, int n) {
  return Modbus::PublishRequest(q, {0, 6, 0, 203, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
}

TEST(RequestRing, IndicesWrapFrom511To0) {
  TxQueue q;
  for (int i = 0; i < 600; ++i) {
    ASSERT_TRUE(PublishNumbered(q, i));
    Modbus::AdvanceReadIndex(q);
  }
  EXPECT_EQ(q.writeIndex, 600 % 512);
  EXPECT_EQ(q.readIndex, 600 % 512);
  EXPECT_TRUE(Modbus::QueueEmpty(q));
}

// A full ring refuses the newest request: the 511 pending ones all stay, in order.
TEST(RequestRing, FullRingRefusesTheNewestAndLosesNothing) {
  TxQueue q;
  q.writeIndex = q.readIndex = 500;  // start near the wrap
  for (int i = 0; i < Modbus::kMaxPending; ++i) ASSERT_TRUE(PublishNumbered(q, i)) << i;
  EXPECT_EQ(Modbus::PendingCount(q), 511);
  EXPECT_FALSE(PublishNumbered(q, 9999));
  EXPECT_FALSE(Modbus::AdvanceWriteIndex(q));
  EXPECT_EQ(Modbus::PendingCount(q), 511);
  for (int i = 0; i < Modbus::kMaxPending; ++i) {
    const auto slot = Tests::Fakes::Slot(q, q.readIndex);
    ASSERT_EQ((slot[4] << 8) | slot[5], i);
    Modbus::AdvanceReadIndex(q);
  }
  EXPECT_TRUE(Modbus::QueueEmpty(q));
}

TEST(RequestRing, RetiringFromAnEmptyRingDoesNothing) {
  TxQueue q;
  Modbus::AdvanceReadIndex(q);
  EXPECT_EQ(q.readIndex, 0);
  EXPECT_TRUE(Modbus::QueueEmpty(q));
}

TEST(RequestRing, DroppingRetiresEveryPendingRequestAndTheRingGoesOn) {
  Modbus::ExchangeState st;
  TxQueue& q = st.txQueue;
  q.writeIndex = q.readIndex = 510;  // across the wrap
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(PublishNumbered(q, i));
  Modbus::DropPending(st);
  EXPECT_TRUE(Modbus::QueueEmpty(q));
  Modbus::DropPending(st);  // an empty ring stays as it is
  EXPECT_EQ(q.readIndex, 3);
  ASSERT_TRUE(PublishNumbered(q, 7));
  EXPECT_EQ(Modbus::PendingCount(q), 1);
  EXPECT_EQ(Tests::Fakes::ToHex(Tests::Fakes::Slot(q, q.readIndex)), "00 06 00 CB 00 07");
}

TEST(RequestRing, PublishWritesPositionZeroAsZeroAndTheLastPositionAsLength) {
  TxQueue q;
  ASSERT_TRUE(Modbus::PublishRequest(q, {7, 3, 0, 202, 0, 1}));
  EXPECT_EQ(Tests::Fakes::ToHex(Tests::Fakes::Slot(q, 0)), "00 03 00 CA 00 01");
  EXPECT_EQ(q.lengths[0], 5);
  EXPECT_FALSE(Modbus::PublishRequest(q, {0}));  // no function code
  EXPECT_EQ(Modbus::PendingCount(q), 1);
}

// The ring's bytes live outside the struct: a copy is a ring of its own, and a
// ring moved from still holds its requests and takes new ones.
TEST(RequestRing, CopiesAndMovesLeaveTwoWholeRings) {
  TxQueue a;
  ASSERT_TRUE(PublishNumbered(a, 1));
  TxQueue copy = a;
  ASSERT_TRUE(PublishNumbered(copy, 2));
  TxQueue moved = std::move(a);
  ASSERT_TRUE(PublishNumbered(a, 3));  // NOLINT(bugprone-use-after-move): on purpose
  EXPECT_EQ(Tests::Fakes::ToHex(Tests::Fakes::Slot(a, 0)), "00 06 00 CB 00 01");
  EXPECT_EQ(Tests::Fakes::ToHex(Tests::Fakes::Slot(a, 1)), "00 06 00 CB 00 03");
  EXPECT_EQ(Tests::Fakes::ToHex(Tests::Fakes::Slot(copy, 1)), "00 06 00 CB 00 02");
  EXPECT_EQ(Modbus::PendingCount(moved), 1);
  EXPECT_EQ(Tests::Fakes::ToHex(Tests::Fakes::Slot(moved, 0)), "00 06 00 CB 00 01");
}

}  // namespace
