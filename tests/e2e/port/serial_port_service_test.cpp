// The serial port service on real pseudo-terminals: a socat pair links two of
// them, so what one service writes the other reads; openpty gives a terminal
// whose line settings the test can read back through the master side.
#include "port/serial_port_service.h"
#include "port/config_port_device_map.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "config/config_file.h"
#include "port/monotonic_clock.h"
#include "port/serial_port_names.h"
#include "tests/support/pty_pair.h"

namespace {

using Modbus::PortResult;
using Port::SerialPortService;
using Bytes = std::vector<uint8_t>;

void EnsureApp() {
  static int argc = 1;
  static char name[] = "port_service_test";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
}

void RunEventLoop(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// How often the event loop woke while it ran for `ms`. An idle loop wakes for its
// own timer and little else, however fast or loaded the machine; a device error
// reported again on every pass wakes it without end.
int Wakeups(int ms) {
  int count = 0;
  const auto link =
      QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&count] { ++count; });
  RunEventLoop(ms);
  QObject::disconnect(link);
  return count;
}

// Polls the count without running the event loop until n bytes wait.
// The deadline only ends a test that would hang; a loaded machine may be slow.
int32_t WaitForCount(SerialPortService& port, int32_t n, int timeoutMs = 30000) {
  QElapsedTimer waited;
  waited.start();
  int32_t count = port.InBufferCount();
  while (count < n && waited.elapsed() < timeoutMs) {
    Pause(2);
    count = port.InBufferCount();
  }
  return count;
}

Bytes ReadAll(SerialPortService& port) {
  Bytes bytes;
  for (int32_t n = port.InBufferCount(); n > 0; n = port.InBufferCount()) {
    while (n-- > 0) bytes.push_back(port.Input());
  }
  return bytes;
}

Bytes EveryByteValue() {
  Bytes bytes;
  for (int v = 0; v < 256; ++v) bytes.push_back(static_cast<uint8_t>(v));
  return bytes;
}

// A service whose COM numbers come from a fixed table; unlisted numbers fall
// back to the platform's names.
std::unique_ptr<SerialPortService> MakePort(std::map<int32_t, std::string> devices) {
  return std::make_unique<SerialPortService>([devices = std::move(devices)](int32_t n) -> std::optional<std::string> {
    const auto it = devices.find(n);
    if (it == devices.end()) return std::nullopt;
    return it->second;
  });
}

class PortPair : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureApp(); }
  void SetUp() override {
    if (!pair_.Ok()) GTEST_SKIP() << "socat could not link two pseudo-terminals";
  }

  std::unique_ptr<SerialPortService> Port(int32_t number) {
    auto port = MakePort({{1, pair_.Sim()}, {2, pair_.Master()}});
    EXPECT_EQ(port->SetSettings("9600,n,8,1"), PortResult::Ok);
    EXPECT_EQ(port->SetCommPort(number), PortResult::Ok);
    return port;
  }

  Tests::Support::PtyPair pair_;
};

TEST_F(PortPair, FramesCrossUnalteredBothWays) {
  auto a = Port(1);
  auto b = Port(2);
  ASSERT_EQ(a->SetPortOpen(true), PortResult::Ok);
  ASSERT_EQ(b->SetPortOpen(true), PortResult::Ok);
  ASSERT_TRUE(a->PortOpen());

  // Zero bytes, CR LF, XON/XOFF and 0xFF included; no translation, no flow control.
  const Bytes frames[] = {
      {0x01, 0x03, 0x00, 0xC8, 0x00, 0x08, 0xC5, 0xF2}, {0x00, 0xFF, 0x0D, 0x0A, 0x11, 0x13, 0x00}, EveryByteValue()};
  for (const auto& frame : frames) {
    a->Output(frame);
    ASSERT_EQ(WaitForCount(*b, static_cast<int32_t>(frame.size())), static_cast<int32_t>(frame.size()));
    EXPECT_EQ(ReadAll(*b), frame);
    b->Output(frame);
    ASSERT_EQ(WaitForCount(*a, static_cast<int32_t>(frame.size())), static_cast<int32_t>(frame.size()));
    EXPECT_EQ(ReadAll(*a), frame);
  }
}

TEST_F(PortPair, BytesThatArrivedWhileBusyAreCountedAtTheNextLook) {
  auto a = Port(1);
  auto b = Port(2);
  ASSERT_EQ(a->SetPortOpen(true), PortResult::Ok);
  ASSERT_EQ(b->SetPortOpen(true), PortResult::Ok);
  EXPECT_EQ(a->InBufferCount(), 0);

  // No event loop runs between the write and the count.
  const Bytes reply = {0x01, 0x06, 0x00, 0xCB, 0x00, 0x01, 0x78, 0x34};
  b->Output(reply);
  EXPECT_EQ(WaitForCount(*a, 8), 8);
  b->Output(Bytes{0x0D, 0x0A});
  EXPECT_EQ(WaitForCount(*a, 10), 10);

  Bytes got;
  for (int i = 0; i < 10; ++i) got.push_back(a->Input());
  EXPECT_EQ(got, (Bytes{0x01, 0x06, 0x00, 0xCB, 0x00, 0x01, 0x78, 0x34, 0x0D, 0x0A}));

  // Nothing waits: no count, and a zero byte.
  EXPECT_EQ(a->InBufferCount(), 0);
  EXPECT_EQ(a->Input(), 0);
}

// The first reply byte is stamped when the service first sees it, afresh after
// each request: the monitor's reply delay runs from the request to that stamp.
TEST_F(PortPair, FirstByteIsStampedAfreshAfterEachRequest) {
  auto a = Port(1);
  auto b = Port(2);
  ASSERT_EQ(a->SetPortOpen(true), PortResult::Ok);
  ASSERT_EQ(b->SetPortOpen(true), PortResult::Ok);
  const Bytes request = {0x01, 0x03, 0x00, 0xCA, 0x00, 0x01, 0xA4, 0x34};
  const Bytes reply = {0x01, 0x03, 0x02, 0x00, 0x05, 0x78, 0x47};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    a->Output(request);
    EXPECT_FALSE(a->FirstByteUs().has_value()) << "a stamp from before the request";
    ASSERT_EQ(WaitForCount(*b, 8), 8);
    EXPECT_EQ(ReadAll(*b), request);

    const int64_t before = Port::MonotonicMicros();
    b->Output(reply);
    ASSERT_EQ(WaitForCount(*a, 7), 7);
    // The stamp comes from the service's own watch thread, which a loaded machine
    // may run a little after the count; no event loop runs meanwhile.
    std::optional<int64_t> stamp = a->FirstByteUs();
    for (int waited = 0; !stamp && waited < 10000; ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      stamp = a->FirstByteUs();
    }
    const int64_t after = Port::MonotonicMicros();
    ASSERT_TRUE(stamp.has_value());
    EXPECT_GE(*stamp, before);
    EXPECT_LE(*stamp, after);
    EXPECT_EQ(ReadAll(*a), reply);
    EXPECT_EQ(a->FirstByteUs(), stamp) << "the stamp holds until the next request";
  }
}

TEST_F(PortPair, BytesWaitingBeforeTheOpeningAreDiscarded) {
  auto a = Port(1);
  auto b = Port(2);
  ASSERT_EQ(b->SetPortOpen(true), PortResult::Ok);
  b->Output(Bytes{0xDE, 0xAD, 0xBE, 0xEF});
  // Watch a's terminal from a plain descriptor until the bytes wait there.
  const int watch = ::open(pair_.Sim().c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  ASSERT_GE(watch, 0);
  int waiting = 0;
  for (int i = 0; i < 30000 && waiting < 4; ++i) {
    Pause(1);
    ASSERT_EQ(::ioctl(watch, FIONREAD, &waiting), 0);
  }
  ASSERT_EQ(waiting, 4);

  ASSERT_EQ(a->SetPortOpen(true), PortResult::Ok);
  ::close(watch);
  b->Output(Bytes{0x01, 0x02});
  ASSERT_EQ(WaitForCount(*a, 2), 2);
  EXPECT_EQ(ReadAll(*a), (Bytes{0x01, 0x02}));  // nothing of what came before
}

TEST_F(PortPair, ClosedPortCountsNothingAndSendsNothing) {
  auto a = Port(1);
  auto b = Port(2);
  ASSERT_EQ(b->SetPortOpen(true), PortResult::Ok);
  a->Output(Bytes{0x01, 0x02, 0x03});
  EXPECT_FALSE(a->PortOpen());
  EXPECT_EQ(a->InBufferCount(), 0);
  EXPECT_EQ(a->Input(), 0);

  ASSERT_EQ(a->SetPortOpen(true), PortResult::Ok);
  EXPECT_EQ(a->SetPortOpen(true), PortResult::Ok);  // already open: no change
  EXPECT_TRUE(a->PortOpen());
  // What the closed port was given never went out: b's first byte is the marker.
  a->Output(Bytes{0x7E});
  ASSERT_EQ(WaitForCount(*b, 1), 1);
  EXPECT_EQ(ReadAll(*b), (Bytes{0x7E}));

  EXPECT_EQ(a->SetPortOpen(false), PortResult::Ok);
  EXPECT_EQ(a->SetPortOpen(false), PortResult::Ok);
  EXPECT_FALSE(a->PortOpen());
  b->Output(Bytes{0x55});
  EXPECT_EQ(a->InBufferCount(), 0);
}

// A pseudo-terminal keeps 8 data bits and no parity, whatever it is asked.
struct DeviceCase {
  std::optional<std::string> settings;
  PortResult expected;
};

TEST_F(PortPair, LineThePseudoTerminalCannotTakeIsRejectedAtOpeningAndWhenOpen) {
  const DeviceCase cases[] = {
      {"9600,n,8,2", PortResult::Ok},
      {"115200,N,8,1", PortResult::Ok},
      {" 19200 , n , 8 , 1 ", PortResult::Ok},
      {"9600,e,8,1", PortResult::SettingsRejected},
      {"19200,e,7,1", PortResult::SettingsRejected},
      {"9600,O,8,2", PortResult::SettingsRejected},
      {"9600,m,8,1", PortResult::SettingsRejected},
      {"9600,s,8,1", PortResult::SettingsRejected},
      {"9600,n,7,1", PortResult::SettingsRejected},
      {"9600,n,5,2", PortResult::SettingsRejected},
      {"9600,n,8,1.5", PortResult::SettingsRejected},
  };
  auto b = Port(2);
  ASSERT_EQ(b->SetPortOpen(true), PortResult::Ok);
  for (const auto& c : cases) {
    SCOPED_TRACE("settings \"" + c.settings.value_or("<unset>") + "\"");
    {
      // Closed: the text is taken, the device answers at the opening.
      auto a = Port(1);
      EXPECT_EQ(a->SetSettings(c.settings), PortResult::Ok);
      EXPECT_EQ(a->SetPortOpen(true), c.expected);
      EXPECT_EQ(a->PortOpen(), c.expected == PortResult::Ok);
    }
    {
      // Open: the device answers at once; a refusal leaves the port open and working.
      auto a = Port(1);
      ASSERT_EQ(a->SetPortOpen(true), PortResult::Ok);
      EXPECT_EQ(a->SetSettings(c.settings), c.expected);
      EXPECT_TRUE(a->PortOpen());
      b->Output(Bytes{0x00, 0xFF});
      EXPECT_EQ(WaitForCount(*a, 2), 2);
      EXPECT_EQ(ReadAll(*a), (Bytes{0x00, 0xFF}));
    }
  }
}

TEST_F(PortPair, UnusableSettingsTextIsRejectedAndTheLineKept) {
  const std::optional<std::string> texts[] = {std::nullopt, "",           "   ",        "9600,n,8",  "0,n,8,2",
                                              "9600,x,8,2", "9600,n,9,2", "9600,n,8,3", "abc,n,8,2", "-9600,n,8,2"};
  for (const bool open : {false, true}) {
    auto a = Port(1);
    ASSERT_EQ(a->SetSettings("9600,n,8,2"), PortResult::Ok);
    if (open) {
      ASSERT_EQ(a->SetPortOpen(true), PortResult::Ok);
    }
    for (const auto& text : texts) {
      SCOPED_TRACE("settings \"" + text.value_or("<unset>") + (open ? "\" on an open port" : "\""));
      EXPECT_EQ(a->SetSettings(text), PortResult::SettingsRejected);
      EXPECT_EQ(a->PortOpen(), open);
    }
    // The last good line still opens.
    EXPECT_EQ(a->SetPortOpen(true), PortResult::Ok);
  }
}

TEST_F(PortPair, PortHeldElsewhereIsInUseUntilReleased) {
  const std::string real = std::filesystem::canonical(pair_.Sim()).string();
  auto ours = Port(1);

  // Another service of this process, through the link and through the real name.
  for (const std::string& device : {pair_.Sim(), real}) {
    SCOPED_TRACE("held through " + device);
    auto holder = MakePort({{3, device}});
    ASSERT_EQ(holder->SetCommPort(3), PortResult::Ok);
    ASSERT_EQ(holder->SetPortOpen(true), PortResult::Ok);
    EXPECT_EQ(ours->SetPortOpen(true), PortResult::PortInUse);
    EXPECT_FALSE(ours->PortOpen());
    EXPECT_EQ(holder->SetPortOpen(false), PortResult::Ok);
    EXPECT_EQ(ours->SetPortOpen(true), PortResult::Ok);
    // And the other way round: ours holds it now.
    EXPECT_EQ(holder->SetPortOpen(true), PortResult::PortInUse);
    EXPECT_EQ(ours->SetPortOpen(false), PortResult::Ok);
  }

  // Another process.
  QProcess holder;
  holder.start(PORT_HOLDER, {QString::fromStdString(real)});
  ASSERT_TRUE(holder.waitForStarted(5000));
  ASSERT_TRUE(holder.waitForReadyRead(5000));
  ASSERT_EQ(holder.readLine().trimmed().toStdString(), "held");
  EXPECT_EQ(ours->SetPortOpen(true), PortResult::PortInUse);
  EXPECT_FALSE(ours->PortOpen());
  holder.closeWriteChannel();
  ASSERT_TRUE(holder.waitForFinished(5000));
  EXPECT_EQ(holder.exitCode(), 0);
  EXPECT_EQ(ours->SetPortOpen(true), PortResult::Ok);
}

TEST_F(PortPair, VanishedDeviceReadsClosedAndKeepsTheLoopIdle) {
  auto a = Port(1);
  ASSERT_EQ(a->SetPortOpen(true), PortResult::Ok);
  const int live = Wakeups(300);

  pair_.Unplug();
  QElapsedTimer waited;
  waited.start();
  while (a->PortOpen() && waited.elapsed() < 30000) RunEventLoop(10);
  EXPECT_FALSE(a->PortOpen());

  const int gone = Wakeups(300);
  RecordProperty("wakeups_live", live);
  RecordProperty("wakeups_gone", gone);
  EXPECT_LE(gone, live + 10) << "live " << live << ", gone " << gone << " wakeups in 300 ms";

  EXPECT_FALSE(a->PortOpen());
  EXPECT_EQ(a->InBufferCount(), 0);
  EXPECT_EQ(a->Input(), 0);
  a->Output(Bytes{0x01, 0x03});
  EXPECT_EQ(a->SetPortOpen(true), PortResult::NotAvailable);  // the link is gone too
  EXPECT_EQ(a->SetPortOpen(false), PortResult::Ok);
}

TEST_F(PortPair, VanishedDeviceIsNoticedByTheCountWithoutTheEventLoop) {
  auto a = Port(1);
  ASSERT_EQ(a->SetPortOpen(true), PortResult::Ok);
  pair_.Unplug();  // socat has ended: both terminals are gone
  EXPECT_EQ(a->InBufferCount(), 0);
  EXPECT_FALSE(a->PortOpen());
  EXPECT_LE(Wakeups(300), 10);
  EXPECT_FALSE(a->PortOpen());
}

TEST_F(PortPair, ConfigurationFileMapsComNumbersAfreshAtEveryOpening) {
  QTemporaryDir programDir;
  ASSERT_TRUE(programDir.isValid());
  const std::filesystem::path dir = programDir.path().toStdString();
  const auto writeConfig = [&](const std::string& text) {
    std::ofstream(Module2::ConfigFilePath(dir), std::ios::binary) << text;
  };
  SerialPortService port(Port::ConfigPortDeviceMap(dir));
  ASSERT_EQ(port.SetCommPort(7), PortResult::Ok);

  writeConfig("[PC config]\r\nCOM=7\r\n[Ports]\r\nCOM7=" + pair_.Sim() + "\r\n");
  EXPECT_EQ(port.SetPortOpen(true), PortResult::Ok);
  ASSERT_EQ(port.SetPortOpen(false), PortResult::Ok);

  writeConfig("[Ports]\r\nCOM7=" + (dir / "no_such_device").string() + "\r\n");
  EXPECT_EQ(port.SetPortOpen(true), PortResult::NotAvailable);

  writeConfig("[Ports]\r\nCOM70=" + pair_.Sim() + "\r\nCOM7 = " + pair_.Sim() + "\r\n");
  EXPECT_EQ(port.SetPortOpen(true), PortResult::Ok);
  ASSERT_EQ(port.SetPortOpen(false), PortResult::Ok);

  // Unmapped, and a file of garbage: the platform's name, which names no device here.
  ASSERT_EQ(port.SetCommPort(200), PortResult::Ok);
  EXPECT_EQ(port.SetPortOpen(true), PortResult::NotAvailable);
  writeConfig(std::string("\0\xff[Ports\nCOM200\n=\r\r[]=", 20));
  EXPECT_EQ(port.SetPortOpen(true), PortResult::NotAvailable);
}

// A pseudo-terminal of our own: its master side shows the line the service set.
class OwnPty : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureApp(); }
  void SetUp() override {
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master_, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    device_ = name;
  }
  void TearDown() override {
    if (master_ >= 0) ::close(master_);
  }
  termios Line() const {
    termios tio{};
    EXPECT_EQ(tcgetattr(master_, &tio), 0);
    return tio;
  }

  int master_ = -1;
  std::string device_;
};

// The event loop learns that bytes wait, but a step that the same pass of the loop
// runs first (a queued call) takes them: the loop's own read then finds nothing,
// and QSerialPort calls that a read error. The device is still there: the port
// stays open, not vanished, and reads on.
TEST_F(OwnPty, ADeviceAStepReadEmptyHasNotVanished) {
  // A second reader's view of the terminal, to see it readable without reading it.
  const int watch = ::open(device_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(watch, 0);
  SerialPortService port([this](int32_t) { return device_; });
  ASSERT_EQ(port.SetSettings("9600,n,8,1"), PortResult::Ok);
  ASSERT_EQ(port.SetPortOpen(true), PortResult::Ok);
  Bytes taken;
  for (uint8_t round = 1; round <= 20; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(::write(master_, &round, 1), 1);
    pollfd readable{watch, POLLIN, 0};
    ASSERT_EQ(::poll(&readable, 1, 30000), 1);
    QMetaObject::invokeMethod(
        &port,
        [&] {
          const Bytes got = ReadAll(port);
          taken.insert(taken.end(), got.begin(), got.end());
        },
        Qt::QueuedConnection);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();  // a deferred closing would come now
    ASSERT_TRUE(port.PortOpen());
    ASSERT_FALSE(port.Vanished());
  }
  ::close(watch);
  Bytes sent;
  for (uint8_t round = 1; round <= 20; ++round) sent.push_back(round);
  EXPECT_EQ(taken, sent);
}

// A device this user may not open is not available, not "in use": only a device
// it could read and write is held by someone else. Root may open anything, so
// the opening runs in a helper that gives root up.
TEST_F(OwnPty, DeviceThisUserMayNotOpenIsNotAvailable) {
  ASSERT_EQ(::chmod(device_.c_str(), 0600), 0);
  if (geteuid() != 0) {
    ASSERT_EQ(::chmod(device_.c_str(), 0), 0);
  }
  QProcess opener;
  opener.start(PORT_HOLDER, {"--as-nobody", QString::fromStdString(device_)});
  ASSERT_TRUE(opener.waitForFinished(30000));
  EXPECT_EQ(opener.readAllStandardOutput().trimmed().toStdString(), "not available");
}

TEST_F(OwnPty, SettingsApplyAtOnceAndARefusalRestoresTheLine) {
  auto port = MakePort({{4, device_}});
  ASSERT_EQ(port->SetCommPort(4), PortResult::Ok);
  ASSERT_EQ(port->SetSettings("9600,n,8,1"), PortResult::Ok);
  ASSERT_EQ(port->SetPortOpen(true), PortResult::Ok);
  termios line = Line();
  EXPECT_EQ(cfgetospeed(&line), speed_t(B9600));
  EXPECT_EQ(line.c_cflag & CSTOPB, 0u);

  ASSERT_EQ(port->SetSettings("19200,n,8,2"), PortResult::Ok);
  line = Line();
  EXPECT_EQ(cfgetospeed(&line), speed_t(B19200));
  EXPECT_NE(line.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(line.c_cflag & (CRTSCTS | PARENB), 0u);
  EXPECT_EQ(line.c_iflag & (IXON | IXOFF | ICRNL | INLCR | ISTRIP), 0u);

  EXPECT_EQ(port->SetSettings("38400,e,8,1"), PortResult::SettingsRejected);
  line = Line();
  EXPECT_EQ(cfgetospeed(&line), speed_t(B19200));
  EXPECT_NE(line.c_cflag & CSTOPB, 0u);
  EXPECT_TRUE(port->PortOpen());

  // The line in force is the one an opening uses.
  ASSERT_EQ(port->SetPortOpen(false), PortResult::Ok);
  ASSERT_EQ(port->SetPortOpen(true), PortResult::Ok);
  line = Line();
  EXPECT_EQ(cfgetospeed(&line), speed_t(B19200));
  EXPECT_NE(line.c_cflag & CSTOPB, 0u);
}

TEST_F(OwnPty, NumbersAndDevicesThatNameNoPortAreNotAvailable) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::string plainFile = (dir / ("port_test_plain_" + std::to_string(getpid()))).string();
  std::ofstream(plainFile) << "not a terminal\n";

  for (const int32_t number : {0, -1, 256, 1000}) {
    auto port = MakePort({{number, device_}});
    EXPECT_EQ(port->SetCommPort(number), PortResult::NotAvailable) << "COM" << number;
  }

  struct Case {
    const char* what;
    std::optional<std::string> device;
  };
  const Case cases[] = {
      {"a path that does not exist", (dir / "port_test_no_such_device").string()},
      {"a plain file", plainFile},
      {"a folder", dir.string()},
      {"an unmapped number with no such device", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto port =
        MakePort(c.device ? std::map<int32_t, std::string>{{255, *c.device}} : std::map<int32_t, std::string>{});
    ASSERT_EQ(port->SetCommPort(255), PortResult::Ok);
    EXPECT_EQ(port->SetPortOpen(true), PortResult::NotAvailable);
    EXPECT_FALSE(port->PortOpen());
  }

  SerialPortService throwing([](int32_t) -> std::optional<std::string> { throw std::runtime_error("unreadable"); });
  EXPECT_EQ(throwing.SetPortOpen(true), PortResult::NotAvailable);
  std::filesystem::remove(plainFile);
}

TEST_F(OwnPty, DeviceIsAskedForAtEveryOpening) {
  std::string mapped = device_;
  SerialPortService port([&mapped](int32_t n) -> std::optional<std::string> {
    if (n == 5) return mapped;
    return std::nullopt;
  });
  ASSERT_EQ(port.SetCommPort(5), PortResult::Ok);
  ASSERT_EQ(port.SetPortOpen(true), PortResult::Ok);
  ASSERT_EQ(port.SetPortOpen(false), PortResult::Ok);
  mapped = "/nonexistent/port_test_device";
  EXPECT_EQ(port.SetPortOpen(true), PortResult::NotAvailable);
  mapped = device_;
  EXPECT_EQ(port.SetPortOpen(true), PortResult::Ok);
}

}  // namespace
