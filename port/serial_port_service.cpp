#include "port/serial_port_service.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <algorithm>
#include <exception>
#include <limits>
#include <system_error>

#include "port/monotonic_clock.h"
#include "port/qt_line_settings.h"
#include "port/step_spacing.h"

#ifdef Q_OS_UNIX
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#endif
#ifdef Q_OS_UNIX
#include <poll.h>
#include <sys/ioctl.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#endif

namespace Port {
namespace {

using Modbus::PortResult;
using Module2::LineParity;
using Module2::LineSettings;
using Module2::LineStopBits;

// How long Output may wait for the driver to take a frame.
constexpr qint64 kWriteWaitMs = 20;
// Zero-wait reads per pull; a device that never pauses cannot hold a step forever.
constexpr int kMaxPullsPerCall = 64;
// Frames that still get an arrival stamp after the last time one was asked for:
// a reply is judged (and its stamp asked) one step after its request went out.
constexpr int32_t kStampFramesUnasked = 2;

// The path to open. Symbolic links are followed on Unix so that two names of one
// device (a udev alias, a pty link) take the same lock file and so exclude each other.
std::string SystemDevice(const std::string& device) {
#ifdef Q_OS_UNIX
  if (!device.empty() && device.front() == '/') {
    std::error_code ec;
    const auto real = std::filesystem::canonical(device, ec);
    if (!ec) return real.string();
  }
#endif
  return device;
}

PortResult OpenFailure(QSerialPort::SerialPortError error, [[maybe_unused]] const std::string& path) {
  if (error != QSerialPort::PermissionError) return PortResult::NotAvailable;
#ifdef Q_OS_UNIX
  // Qt reports a lock held by another user, an exclusive open and missing rights
  // alike; a device we could read and write is therefore held by someone else.
  return ::access(path.c_str(), R_OK | W_OK) == 0 ? PortResult::PortInUse : PortResult::NotAvailable;
#else
  // Windows answers "access denied" for a port another program has open.
  return PortResult::PortInUse;
#endif
}

#ifdef Q_OS_UNIX
// QSerialPort misses some lines a driver quietly changes (a pseudo-terminal drops
// parity and forces 8 data bits), so read back what the device now holds.
bool LineTakenAsAsked(int fd, const LineSettings& line) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return false;
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  if (line.dataBits < 5 || line.dataBits > 8 || (tio.c_cflag & CSIZE) != kSizes[line.dataBits - 5]) return false;
  const bool parity = line.parity != LineParity::None;
  if (((tio.c_cflag & PARENB) != 0) != parity) return false;
  if (parity) {
    const bool odd = line.parity == LineParity::Odd || line.parity == LineParity::Mark;
    if (((tio.c_cflag & PARODD) != 0) != odd) return false;
    const bool sticky = line.parity == LineParity::Mark || line.parity == LineParity::Space;
#ifdef CMSPAR
    if (((tio.c_cflag & CMSPAR) != 0) != sticky) return false;
#else
    if (sticky) return false;
#endif
  }
  return ((tio.c_cflag & CSTOPB) != 0) == (line.stopBits == LineStopBits::Two);
}
#endif

#ifdef Q_OS_LINUX
// Asks the driver to pass received bytes on at once (a USB adapter otherwise
// holds them back for up to 16 ms). True when the flag was set here. Devices
// without the request (pseudo-terminals) refuse it and keep working as they are.
bool RequestLowLatency(int fd) {
  serial_struct info{};
  if (::ioctl(fd, TIOCGSERIAL, &info) != 0 || (info.flags & ASYNC_LOW_LATENCY) != 0) return false;
  info.flags |= ASYNC_LOW_LATENCY;
  return ::ioctl(fd, TIOCSSERIAL, &info) == 0;
}

void DropLowLatency(int fd) {
  serial_struct info{};
  if (::ioctl(fd, TIOCGSERIAL, &info) != 0) return;
  info.flags &= ~ASYNC_LOW_LATENCY;
  ::ioctl(fd, TIOCSSERIAL, &info);
}
#endif

// Whether the system may hold received bytes that QSerialPort has not read yet.
// On Unix one ioctl answers, far cheaper than a zero-wait read through Qt, which
// the exchange would otherwise pay once per received byte.
// The handle is QSerialPort::Handle: an int on Unix, a HANDLE on Windows.
bool SystemMayHoldBytes([[maybe_unused]] auto handle) {
#ifdef Q_OS_UNIX
  int waiting = 0;
  return ::ioctl(static_cast<int>(handle), FIONREAD, &waiting) != 0 || waiting > 0;
#else
  return true;
#endif
}

// Whether a device whose read just failed is still there. The event loop may read a
// device that a step's own poll has just read empty: the read finds nothing, and
// QSerialPort reports an error, though the line is fine. A device that went away
// (an adapter pulled out, a pty whose other end closed) reports a hang-up or an
// error to poll(). Elsewhere every such error counts as the device gone.
bool DeviceStillThere([[maybe_unused]] auto handle) {
#ifdef Q_OS_UNIX
  pollfd watch{static_cast<int>(handle), POLLIN, 0};
  return ::poll(&watch, 1, 0) >= 0 && (watch.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
#else
  return false;
#endif
}

}  // namespace

SerialPortService::SerialPortService(PortDeviceMap map, QObject* parent)
    : QObject(parent), map_(std::move(map)), characterUs_(Port::CharacterUs(line_)) {
  connect(&port_, &QSerialPort::errorOccurred, this, &SerialPortService::OnError);
  connect(&port_, &QSerialPort::readyRead, this, &SerialPortService::NoteArrival);
}

SerialPortService::~SerialPortService() {
  port_.disconnect(this);
  Close();
}

PortResult SerialPortService::SetSettings(const std::optional<std::string>& settings) {
  const auto line = settings ? Module2::ParseLineSettings(*settings) : std::nullopt;
  if (!line) return PortResult::SettingsRejected;
  if (!gateway_ && PortOpen() && !ApplyLine(*line)) {
    if (!ApplyLine(line_)) {
      Close();  // a device that cannot go back is no longer usable
      vanished_ = false;
    }
    return PortResult::SettingsRejected;
  }
  line_ = *line;
  characterUs_ = Port::CharacterUs(line_);
  return PortResult::Ok;
}

PortResult SerialPortService::SetCommPort(int32_t number) {
  if (number < 1 || number > 255) return PortResult::NotAvailable;
  commPort_ = number;
  return PortResult::Ok;
}

PortResult SerialPortService::SetPortOpen(bool open) {
  if (!open) {
    gateway_.reset();
    Close();
    vanished_ = false;
    return PortResult::Ok;
  }
  if (lost_) Close();
  if (port_.isOpen()) return PortResult::Ok;

  std::optional<std::string> device;
  try {
    if (map_) device = map_(commPort_);
  } catch (const std::exception&) {
    return PortResult::NotAvailable;
  }
  if (!device || device->empty()) device = DefaultPortDevice(commPort_);
  if (NamesGateway(*device)) {
    Close();
    vanished_ = false;
    return OpenGateway(*device);
  }
  gateway_.reset();
  // A reopening after the device vanished must not reach a stranger's line.
  if (vanished_ && *device == openedName_ && !MayBeTheSameDevice(openedIdentity_, ReadDeviceIdentity(*device)))
    return PortResult::NotAvailable;
  const std::string path = SystemDevice(*device);

  port_.setPortName(QString::fromStdString(path));
  // Open with a line every device takes, so that a refusal of ours shows below.
  port_.setBaudRate(QSerialPort::Baud9600);
  port_.setDataBits(QSerialPort::Data8);
  port_.setParity(QSerialPort::NoParity);
  port_.setStopBits(QSerialPort::OneStop);
  port_.setFlowControl(QSerialPort::NoFlowControl);
  if (!port_.open(QIODevice::ReadWrite)) return OpenFailure(port_.error(), path);
  openedName_ = *device;
  openedIdentity_ = ReadDeviceIdentity(*device);
  ++generation_;
  lost_ = false;
  vanished_ = false;

  if (!ApplyLine(line_)) {
    Close();
    return PortResult::SettingsRejected;
  }
  port_.clear();  // bytes that waited before the opening answer nothing of ours
#ifdef Q_OS_LINUX
  lowLatencySet_ = RequestLowLatency(static_cast<int>(port_.handle()));
#endif
#ifdef Q_OS_UNIX
  stamper_.Start(static_cast<int>(port_.handle()));
#endif
  return PortResult::Ok;
}

PortResult SerialPortService::OpenGateway(const std::string& name) {
  const GatewayParse parsed = ParseGatewayAddress(name);
  if (!parsed.address) {
    gateway_.reset();
    emit GatewayNoted(parsed.error);
    return PortResult::NotAvailable;
  }
  const GatewayAddress& wanted = *parsed.address;
  if (gateway_ && (gateway_->Address().host != wanted.host || gateway_->Address().port != wanted.port ||
                   gateway_->Address().mode != wanted.mode))
    gateway_.reset();
  if (!gateway_) {
    gateway_ = std::make_unique<GatewayLink>(wanted);
    connect(gateway_.get(), &GatewayLink::BytesArrived, this, &SerialPortService::BytesArrived);
    connect(gateway_.get(), &GatewayLink::Noted, this, &SerialPortService::GatewayNoted);
    gateway_->SetTransportTap(transportTap_);
  }
  return gateway_->Open();
}

std::string SerialPortService::GatewayName() const {
  if (!gateway_) return {};
  return "шлюз " + GatewayText(gateway_->Address()) + ", " + GatewayModeText(gateway_->Mode());
}

std::string SerialPortService::GatewayFraming() const {
  if (!gateway_ || gateway_->Mode() == GatewayMode::Auto) return {};
  return "шлюз " + GatewayText(gateway_->Address()) + ": " + GatewayModeText(gateway_->Mode());
}

std::string SerialPortService::LinkFault() const {
  if (!gateway_) return {};
  if (gateway_->Vanished()) return gateway_->Note();
  // Connected, asked, and silent in both framings: the gateway's fault (or its
  // line's), not the controller's; short enough for the status line.
  if (gateway_->Connected() && gateway_->AskedUnanswered())
    return "шлюз " + GatewayText(gateway_->Address()) + ": соединение есть, ответов нет (ни RTU, ни Modbus TCP)";
  if (gateway_->Mode() != GatewayMode::Auto) return gateway_->Unanswered();
  return {};
}

void SerialPortService::AttachTransportTap(Modbus::TransportTap* tap) {
  transportTap_ = tap;
  if (gateway_) gateway_->SetTransportTap(tap);
}

PortResult SerialPortService::AwaitGateway() { return gateway_ ? gateway_->AwaitOpen() : PortResult::Ok; }

bool SerialPortService::PortOpen() const { return gateway_ ? gateway_->Connected() : port_.isOpen() && !lost_; }

bool SerialPortService::Vanished() const { return gateway_ ? gateway_->Vanished() : vanished_ && !PortOpen(); }

bool SerialPortService::Sending() const {
  if (gateway_) return gateway_->Sending();
  return PortOpen() && port_.bytesToWrite() > 0;
}

int32_t SerialPortService::InBufferCount() {
  if (gateway_) return gateway_->InBufferCount();
  if (!port_.isOpen()) return 0;
  if (port_.bytesAvailable() == 0 || SystemMayHoldBytes(port_.handle())) PullPending();
  if (!port_.isOpen()) return 0;
  return static_cast<int32_t>(std::min<qint64>(port_.bytesAvailable(), std::numeric_limits<int32_t>::max()));
}

uint8_t SerialPortService::Input() {
  if (gateway_) return gateway_->Input();
  if (!PortOpen()) return 0;
  char byte = 0;
  if (!port_.getChar(&byte)) {
    PullPending();
    if (!port_.isOpen() || !port_.getChar(&byte)) return 0;
  }
  return static_cast<uint8_t>(byte);
}

void SerialPortService::Output(std::span<const uint8_t> frame) {
  if (gateway_) return gateway_->Output(frame);
  if (!PortOpen() || frame.empty()) return;
  firstByteUs_.reset();
  if (stampsWanted_ && framesSinceStampAsked_ < kStampFramesUnasked) {
    ++framesSinceStampAsked_;
    stamper_.Arm(MonotonicMicros());
  } else {
    stamper_.Disarm();
  }
  port_.write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
  // Hand the frame to the driver now, not when the event loop next runs.
  QElapsedTimer waited;
  waited.start();
  while (port_.isOpen() && !lost_ && port_.bytesToWrite() > 0 && waited.elapsed() < kWriteWaitMs) {
    if (!port_.waitForBytesWritten(static_cast<int>(kWriteWaitMs - waited.elapsed()))) break;
  }
  if (lost_) Close();
}

void SerialPortService::OnError(QSerialPort::SerialPortError error) {
  if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError) return;
  if (!port_.isOpen() || lost_) return;
  if (DeviceStillThere(port_.handle())) {
    port_.clearError();
    return;
  }
  // The device is gone (adapter unplugged, pty peer closed): QSerialPort would
  // report it again on every pass of the event loop, at full CPU. Closing here,
  // inside its own notification, would pull its buffers from under it, so the
  // port reads closed now and is closed on the next pass.
  lost_ = true;
  vanished_ = true;
  const uint64_t generation = generation_;
  QMetaObject::invokeMethod(
      this,
      [this, generation] {
        if (lost_ && generation == generation_) Close();
      },
      Qt::QueuedConnection);
}

void SerialPortService::PullPending() {
  // QSerialPort fills its buffer only from the event loop; a zero wait reads
  // what the system holds now.
  pulling_ = true;
  bool pulled = false;
  for (int i = 0; i < kMaxPullsPerCall && port_.isOpen() && !lost_ && port_.waitForReadyRead(0); ++i) pulled = true;
  pulling_ = false;
  if (pulled) lastByteUs_ = MonotonicMicros();
  if (port_.isOpen() && port_.bytesAvailable() > 0) stamper_.NoteSeen(MonotonicMicros());
  if (lost_) Close();
}

void SerialPortService::NoteArrival() {
  if (pulling_ || !port_.isOpen() || port_.bytesAvailable() == 0) return;
  const int64_t now = MonotonicMicros();
  lastByteUs_ = now;
  if (!firstByteUs_) firstByteUs_ = now;
  emit BytesArrived();
}

std::optional<int64_t> SerialPortService::LastByteUs() const { return gateway_ ? gateway_->LastByteUs() : lastByteUs_; }

std::optional<int64_t> SerialPortService::FirstByteUs() const {
  if (gateway_) return gateway_->FirstByteUs();
  framesSinceStampAsked_ = 0;
  const std::optional<int64_t> stamp = stamper_.Stamp();
  if (stamp && (!firstByteUs_ || *stamp <= *firstByteUs_)) return stamp;
  return firstByteUs_;
}

bool SerialPortService::FirstByteStamped() const {
  if (gateway_) return false;
  const std::optional<int64_t> stamp = stamper_.Stamp();
  return stamp && (!firstByteUs_ || *stamp <= *firstByteUs_) && stamper_.StampPrecise();
}

void SerialPortService::Close() {
  stamper_.Stop();  // before the device it watches goes
  if (port_.isOpen()) {
#ifdef Q_OS_LINUX
    if (lowLatencySet_) DropLowLatency(static_cast<int>(port_.handle()));
#endif
    port_.close();
  }
  lowLatencySet_ = false;
  lost_ = false;
  firstByteUs_.reset();  // bytes after a reopening answer no frame sent before it
  ++generation_;
}

bool SerialPortService::ApplyLine(const Module2::LineSettings& line) {
#ifdef Q_OS_UNIX
  // termios has no 1.5 stop bits; QSerialPort would quietly keep another count.
  if (line.stopBits == LineStopBits::OneAndHalf) return false;
#endif
  const bool set = port_.setBaudRate(line.baud) &&
                   port_.setDataBits(static_cast<QSerialPort::DataBits>(line.dataBits)) &&
                   port_.setParity(QtParity(line.parity)) && port_.setStopBits(QtStopBits(line.stopBits)) &&
                   port_.setFlowControl(QSerialPort::NoFlowControl);
  if (!set) return false;
#ifdef Q_OS_UNIX
  return LineTakenAsAsked(static_cast<int>(port_.handle()), line);
#else
  return true;
#endif
}

}  // namespace Port
