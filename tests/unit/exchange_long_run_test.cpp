#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "exchange/request_ring.h"
#include "tests/fakes/engine_fixture.h"
#include "tests/support/frame_crc.h"

namespace {

// Whether bytes would pass as a whole reply: a split must not cut a reply into a
// piece that happens to carry a valid checksum, or the model would miscount.
bool LooksLikeAReply(const std::vector<uint8_t>& bytes) { return Tests::Support::CrcOk(bytes); }

// A write is answered with its first six bytes, a read with zeros in every register.
std::vector<uint8_t> ReplyTo(const std::vector<uint8_t>& request) {
  if (request[1] != 3) return Tests::Fakes::WithCrc({request.begin(), request.begin() + 6});
  std::vector<uint8_t> body{request[0], 3, static_cast<uint8_t>(2 * request[5])};
  body.resize(body.size() + 2 * request[5], 0);
  return Tests::Fakes::WithCrc(body);
}

// A long seeded run against a misbehaving controller while the user keeps queuing
// requests: every request must leave the ring exactly once and in order, and the
// error counter must match the failures injected.
TEST(ExchangeLongRun, NothingQueuedIsLostDuplicatedOrReordered) {
  Tests::Fakes::Engine e;
  std::mt19937 rng(20261212);
  std::uniform_int_distribution<int> percent(0, 99);

  int64_t injectedFailures = 0;
  int32_t published = 0;
  std::vector<int32_t> retiredUserRequests;
  int32_t lastTransaction = 0;
  int64_t transactionsRetired = 0;
  std::vector<uint8_t> pendingTail;  // second half of a split reply

  auto retire = [&](const std::vector<uint8_t>& frame) {
    if (frame[1] == 16) retiredUserRequests.push_back(frame[7] << 8 | frame[8]);
    if (frame[1] == 6) {
      const int32_t id = frame[4] << 8 | frame[5];
      EXPECT_EQ(id, (lastTransaction + 1) % 65535);
      lastTransaction = id;
      ++transactionsRetired;
    }
  };

  // A reply cut in two arrives across a tick: the step waits for it, writes
  // nothing, and the next step finds it whole.
  auto step = [&](bool allowFaults) {
    const std::vector<uint8_t> sent = e.port.written.empty() ? std::vector<uint8_t>{} : e.port.written.back();
    const size_t writtenBefore = e.port.written.size();
    bool good = false;
    bool waits = false;
    if (!pendingTail.empty()) {
      e.port.Queue(pendingTail);
      pendingTail.clear();
      good = true;
    } else if (!sent.empty()) {
      const auto reply = ReplyTo(sent);
      const int roll = allowFaults ? percent(rng) : 0;
      if (roll < 60) {
        e.port.Queue(reply);
        good = true;
      } else if (roll < 75) {
        // silence
      } else if (roll < 90) {
        auto bad = reply;
        bad.back() ^= 0x5A;
        e.port.Queue(bad);
      } else {
        std::vector<uint8_t> head;
        do {
          const auto cut = static_cast<std::ptrdiff_t>(1 + static_cast<size_t>(percent(rng)) % (reply.size() - 1));
          head.assign(reply.begin(), reply.begin() + cut);
          pendingTail.assign(reply.begin() + cut, reply.end());
        } while (LooksLikeAReply(head) || LooksLikeAReply(pendingTail));
        e.Arriving(head);
        waits = true;
      }
    }
    if (!good && !waits) ++injectedFailures;
    e.Step();
    if (good) retire(sent);
    ASSERT_EQ(e.port.written.size(), writtenBefore + (waits ? 0 : 1));
  };

  for (int i = 0; i < 100000; ++i) {
    if (percent(rng) < 10) {
      const int n = 1 + percent(rng) % 3;
      for (int k = 0; k < n; ++k) {
        const auto v = static_cast<uint8_t>(published);
        const auto h = static_cast<uint8_t>(published >> 8);
        if (Modbus::PublishRequest(e.state.txQueue, {0, 16, 0, 0xCA, 0, 1, 2, h, v})) ++published;
      }
    }
    step(true);
    if (::testing::Test::HasFatalFailure()) return;
  }
  while (!Modbus::QueueEmpty(e.state.txQueue) && retiredUserRequests.size() < static_cast<size_t>(published)) {
    step(false);
  }

  ASSERT_EQ(retiredUserRequests.size(), static_cast<size_t>(published));
  for (int32_t i = 0; i < published; ++i) ASSERT_EQ(retiredUserRequests[static_cast<size_t>(i)], i & 0xFFFF);
  EXPECT_GT(published, 15000);
  EXPECT_GT(transactionsRetired, 1000);
  EXPECT_EQ(e.state.ExchangeErrors.value_or(0), injectedFailures);
  EXPECT_EQ(e.window.debug, std::to_string(injectedFailures));
}

}  // namespace
