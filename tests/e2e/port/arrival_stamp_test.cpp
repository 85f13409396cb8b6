// The reply's first-byte stamp is taken when the byte becomes readable, while the
// window's event loop is busy elsewhere: no event loop runs in these cases.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdint>
#include <string>
#include <vector>

#include "port/config_port_device_map.h"
#include "port/monotonic_clock.h"
#include "port/serial_port_service.h"
#include "tests/support/wait_until.h"

namespace {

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
  void Reply(std::vector<uint8_t> bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  int master_ = -1;
  std::unique_ptr<Port::SerialPortService> port_;
};

TEST_F(ArrivalStampTest, StampsTheFirstByteWithoutTheEventLoopAndOnlyOncePerFrame) {
  const std::vector<uint8_t> request{0x01, 0x03, 0x00, 0xC8, 0x00, 0x08, 0x44, 0x32};
  for (int exchange = 0; exchange < 3; ++exchange) {
    SCOPED_TRACE(exchange);
    port_->Output(request);
    EXPECT_FALSE(port_->FirstByteUs().has_value());  // nothing came since the frame went out
    const int64_t beforeReply = Port::MonotonicMicros();
    Reply({0x01, 0x06});
    ASSERT_TRUE(Tests::Support::WaitUntil([&] { return port_->FirstByteUs().has_value(); }));
    const int64_t seen = Port::MonotonicMicros();
    const int64_t first = *port_->FirstByteUs();
    EXPECT_GE(first, beforeReply);
    EXPECT_LE(first, seen);
    Reply({0x00, 0xCB});  // later bytes keep the first one's time
    ASSERT_TRUE(Tests::Support::WaitUntil([&] { return port_->InBufferCount() == 4; }));
    EXPECT_EQ(port_->FirstByteUs(), first);
    for (int i = 0; i < 4; ++i) port_->Input();
  }
}

}  // namespace
