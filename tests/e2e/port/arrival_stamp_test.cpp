// The reply's first-byte stamp: taken when the byte becomes readable, while the
// window's event loop is busy elsewhere; the earliest sighting of it kept, by
// whoever reports it; and never lent to another frame.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "port/arrival_stamper.h"
#include "port/monotonic_clock.h"
#include "port/serial_port_service.h"
#include "tests/support/wait_until.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Waits for `done` without running any event loop, so that only the stamper thread
// and the calls the test makes can change what it looks at. The deadline only ends
// a test that would hang.
bool WaitWithoutEvents(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class ArrivalStampTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "arrival_stamp_test";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
    int slave = -1;
    char path[256] = {};
    ASSERT_EQ(openpty(&master_, &slave, path, nullptr, nullptr), 0);
    ::close(slave);
    const std::string device = path;
    port_ = std::make_unique<Port::SerialPortService>([device](int) { return device; });
    ASSERT_EQ(port_->SetSettings("9600,n,8,1"), Modbus::PortResult::Ok);
    ASSERT_EQ(port_->SetPortOpen(true), Modbus::PortResult::Ok);
  }
  void TearDown() override {
    port_.reset();
    if (master_ >= 0) ::close(master_);
  }
  void Reply(const Bytes& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Reads a whole reply the way a step does (the system asked, no event loop).
  void TakeAll(int32_t count) {
    ASSERT_TRUE(WaitWithoutEvents([&] { return port_->InBufferCount() >= count; }));
    for (int32_t i = 0; i < count; ++i) port_->Input();
  }

  const Bytes request_{0x01, 0x03, 0x00, 0xC8, 0x00, 0x08, 0x44, 0x32};
  const Bytes reply_{0x01, 0x06, 0x00, 0xCB, 0x00, 0x01, 0x39, 0xF4};
  int master_ = -1;
  std::unique_ptr<Port::SerialPortService> port_;
};

TEST_F(ArrivalStampTest, StampsTheFirstByteWithoutTheEventLoopAndOnlyOncePerFrame) {
  for (int exchange = 0; exchange < 3; ++exchange) {
    SCOPED_TRACE(exchange);
    port_->Output(request_);
    EXPECT_FALSE(port_->FirstByteUs().has_value());  // nothing came since the frame went out
    const int64_t beforeReply = Port::MonotonicMicros();
    Reply({0x01, 0x06});
    // Only the stamper thread can stamp here: no event loop runs, nothing is read.
    ASSERT_TRUE(WaitWithoutEvents([&] { return port_->FirstByteUs().has_value(); }));
    const int64_t seen = Port::MonotonicMicros();
    const int64_t first = *port_->FirstByteUs();
    EXPECT_GE(first, beforeReply);
    EXPECT_LE(first, seen);
    Reply({0x00, 0xCB});  // later bytes keep the first one's time
    ASSERT_TRUE(WaitWithoutEvents([&] { return port_->InBufferCount() == 4; }));
    EXPECT_EQ(port_->FirstByteUs(), first);
    for (int i = 0; i < 4; ++i) port_->Input();
  }
}

// Stamps nobody reads are not taken: the watch thread sleeps, and only the event
// loop (which does not run here) could date the reply. Wanted again, they come back.
TEST_F(ArrivalStampTest, NoStampWhileNoneIsWanted) {
  port_->WantArrivalStamps(false);
  for (int frame = 0; frame < 3; ++frame) {
    port_->Output(request_);
    Reply(reply_);
    TakeAll(static_cast<int32_t>(reply_.size()));
    EXPECT_FALSE(port_->FirstByteUs().has_value()) << frame;
  }
  port_->WantArrivalStamps(true);
  port_->Output(request_);
  Reply(reply_);
  EXPECT_TRUE(WaitWithoutEvents([&] { return port_->FirstByteUs().has_value(); }));
  TakeAll(static_cast<int32_t>(reply_.size()));
}

TEST_F(ArrivalStampTest, AFramesStampNeverCarriesOverToTheNextFrame) {
  // Frame 1 is asked about: stamped.
  port_->Output(request_);
  Reply(reply_);
  ASSERT_TRUE(WaitWithoutEvents([&] { return port_->FirstByteUs().has_value(); }));
  TakeAll(static_cast<int32_t>(reply_.size()));

  // Frames 2 and 3 are answered and read with nobody asking for their time, so the
  // stamper is switched off for frame 4, which must not show frame 3's stamp.
  for (int frame = 2; frame <= 3; ++frame) {
    port_->Output(request_);
    Reply(reply_);
    TakeAll(static_cast<int32_t>(reply_.size()));
  }
  port_->Output(request_);
  EXPECT_FALSE(port_->FirstByteUs().has_value()) << "frame 3's stamp shown for frame 4 (stamper off)";
  // Its reply seen by the event loop only: that notice dates it.
  Reply(reply_);
  ASSERT_TRUE(Tests::Support::WaitUntil([&] { return port_->FirstByteUs().has_value(); }));
  TakeAll(static_cast<int32_t>(reply_.size()));

  // Frame 5, asked about again: neither frame 4's notice nor its stamp remains.
  port_->Output(request_);
  EXPECT_FALSE(port_->FirstByteUs().has_value()) << "frame 4's stamp shown for frame 5";
  const int64_t beforeReply = Port::MonotonicMicros();
  Reply(reply_);
  ASSERT_TRUE(Tests::Support::WaitUntil([&] { return port_->LastByteUs() >= beforeReply; }));
  ASSERT_TRUE(port_->FirstByteUs().has_value());
  EXPECT_GE(*port_->FirstByteUs(), beforeReply);

  // Closed and opened again, the port owes no stamp to a frame sent before.
  ASSERT_EQ(port_->SetPortOpen(false), Modbus::PortResult::Ok);
  ASSERT_EQ(port_->SetPortOpen(true), Modbus::PortResult::Ok);
  EXPECT_FALSE(port_->FirstByteUs().has_value()) << "a stamp outlived the port's closing";
}

#ifdef __unix__
// The thread and the service each report the first byte they saw, in either order;
// the earlier time stays. The times of the service's sightings are given here, as
// a loaded machine hands them in: late, or early but after the thread's.
TEST(ArrivalStamperTest, TheEarliestSightingOfTheFirstByteWinsWhoeverReportsFirst) {
  int line[2] = {-1, -1};
  ASSERT_EQ(::pipe(line), 0);
  {
    Port::ArrivalStamper stamper;
    ASSERT_TRUE(stamper.Start(line[0]));
    const int64_t armed = Port::MonotonicMicros();
    stamper.Arm(armed);
    // The service's read came first, but ran late: its time is a minute on.
    const int64_t late = armed + 60'000'000;
    stamper.NoteSeen(late);
    EXPECT_EQ(stamper.Stamp(), late);
    // The thread sees the byte now, earlier than that: its sighting replaces it.
    const char byte = 1;
    ASSERT_EQ(::write(line[1], &byte, 1), 1);
    ASSERT_TRUE(WaitWithoutEvents([&] { return stamper.Stamp() < late; })) << "the thread's earlier sighting lost";
    const int64_t thread = *stamper.Stamp();
    EXPECT_GE(thread, armed);
    // A later sighting changes nothing.
    stamper.NoteSeen(thread + 1000);
    EXPECT_EQ(stamper.Stamp(), thread);
    // An earlier one, reported after the thread's (its clock read first), wins.
    stamper.NoteSeen(armed);
    EXPECT_EQ(stamper.Stamp(), armed);
    // Nothing seen before the frame went out counts.
    stamper.NoteSeen(armed - 1);
    EXPECT_EQ(stamper.Stamp(), armed);
    // The next frame, once the byte was read, starts with no stamp.
    char read = 0;
    ASSERT_EQ(::read(line[0], &read, 1), 1);
    stamper.Arm(Port::MonotonicMicros());
    EXPECT_FALSE(stamper.Stamp().has_value());
  }
  ::close(line[0]);
  ::close(line[1]);
}
#endif

}  // namespace
