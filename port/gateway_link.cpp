#include "port/gateway_link.h"

#include <QMetaObject>

#include "arith/checksum.h"
#include "exchange/reply_length.h"
#include "port/monotonic_clock.h"

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace Port {
namespace {

using Modbus::PortResult;

// Zero-wait reads per pull; a gateway that never pauses cannot hold a step forever.
constexpr int kMaxPullsPerCall = 64;
// How long a program with no window watches a fresh connection for a busy
// gateway's close before it sends anything.
constexpr int kSettleMs = 200;
// A half-open connection (the gateway lost power, a cable pulled) is noticed
// within about kKeepIdleS + kKeepCount * kKeepIntervalS seconds while idle, and
// within kUserTimeoutMs while a request waits unacknowledged.
constexpr int kKeepIdleS = 2;
constexpr int kKeepIntervalS = 1;
constexpr int kKeepCount = 3;
constexpr int kUserTimeoutMs = 5000;

}  // namespace

GatewayLink::GatewayLink(GatewayAddress address, QObject* parent)
    : QObject(parent), address_(std::move(address)), mode_(address_.mode) {
  connectTimer_.setSingleShot(true);
  probeTimer_.setSingleShot(true);
  connect(&probeTimer_, &QTimer::timeout, this, [this] {
    if (mode_ != GatewayMode::Auto || probe_ != GatewayMode::Mbap || !sniffed_.empty() || !Connected()) return;
    probe_ = GatewayMode::Rtu;
    socket_.write(reinterpret_cast<const char*>(probeFrame_.data()), static_cast<qint64>(probeFrame_.size()));
    socket_.flush();
  });
  connect(&connectTimer_, &QTimer::timeout, this, &GatewayLink::OnConnectTimeout);
  connect(&socket_, &QTcpSocket::connected, this, &GatewayLink::OnConnected);
  connect(&socket_, &QTcpSocket::errorOccurred, this, &GatewayLink::OnError);
  connect(&socket_, &QTcpSocket::readyRead, this, [this] {
    Pull();
    if (!in_.empty()) emit BytesArrived();
  });
  connect(&socket_, &QTcpSocket::disconnected, this, [this] {
    if (!failed_) OnError(QAbstractSocket::RemoteHostClosedError);
  });
}

GatewayLink::~GatewayLink() {
  socket_.disconnect(this);
  socket_.abort();
}

PortResult GatewayLink::Open() {
  if (Connected() || connecting_) return PortResult::Ok;
  socket_.abort();
  in_.clear();
  held_.clear();
  reader_ = {};
  sniffed_.clear();
  probe_ = GatewayMode::Auto;
  transaction_.reset();
  heardSinceConnect_ = false;
  askedSinceConnect_ = 0;
  ++generation_;
  connecting_ = true;
  socket_.connectToHost(QString::fromStdString(address_.host), address_.port);
  connectTimer_.start(kGatewayConnectMs);
  return PortResult::Ok;
}

PortResult GatewayLink::AwaitOpen() {
  (void)Open();
  if (connecting_ && !socket_.waitForConnected(kGatewayConnectMs) && connecting_) OnConnectTimeout();
  // A gateway that serves one master takes the connection and closes it at once.
  if (Connected() && !socket_.waitForReadyRead(kSettleMs) && socket_.state() != QAbstractSocket::ConnectedState &&
      !failed_)
    OnError(QAbstractSocket::RemoteHostClosedError);
  if (Connected()) return PortResult::Ok;
  return busy_ ? PortResult::PortInUse : PortResult::NotAvailable;
}

void GatewayLink::Close() {
  connectTimer_.stop();
  probeTimer_.stop();
  connecting_ = false;
  failed_ = false;
  socket_.abort();
  in_.clear();
  firstByteUs_.reset();
}

bool GatewayLink::Connected() const {
  return !connecting_ && !failed_ && socket_.state() == QAbstractSocket::ConnectedState;
}

void GatewayLink::OnConnected() {
  connectTimer_.stop();
  connecting_ = false;
  failed_ = false;
  busy_ = false;
  connectedUs_ = MonotonicMicros();
  SetKeepAlive();
  // A framing forced, or found before a reconnection, is said as the link comes up.
  if (mode_ != GatewayMode::Auto) Tell(Name() + ": " + GatewayModeText(mode_));
}

void GatewayLink::OnConnectTimeout() {
  if (connecting_) Fail(Name() + " не отвечает");
}

void GatewayLink::OnError(QAbstractSocket::SocketError error) {
  // A zero-wait read that found nothing says so as a timeout: no fault of the link.
  if (failed_ || error == QAbstractSocket::SocketTimeoutError) return;
  const bool wasConnecting = connecting_;
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return Fail(Name() + " отказал в соединении");
    case QAbstractSocket::HostNotFoundError: return Fail(Name() + ": узел не найден");
    case QAbstractSocket::RemoteHostClosedError:
      if (!wasConnecting && !heardSinceConnect_ && MonotonicMicros() - connectedUs_ < kGatewayBusyWithinUs) {
        busy_ = true;
        return Fail(Name() + " занят: он обслуживает другого мастера");
      }
      return Fail("связь со шлюзом " + GatewayText(address_) + " потеряна");
    default:
      return Fail(wasConnecting ? Name() + " не отвечает" : "связь со шлюзом " + GatewayText(address_) + " потеряна");
  }
}

void GatewayLink::Fail(const std::string& why) {
  connectTimer_.stop();
  probeTimer_.stop();
  connecting_ = false;
  failed_ = true;
  in_.clear();
  held_.clear();
  // Not from inside the socket's own notification: it may still use its buffers.
  QMetaObject::invokeMethod(
      this,
      [this, generation = generation_] {
        if (failed_ && generation == generation_) socket_.abort();
      },
      Qt::QueuedConnection);
  Tell(why);
}

void GatewayLink::Tell(const std::string& text) {
  if (text == note_) return;
  note_ = text;
  emit Noted(note_);
}

void GatewayLink::SetKeepAlive() {
  socket_.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
  socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
#ifdef Q_OS_LINUX
  const auto fd = static_cast<int>(socket_.socketDescriptor());
  const int idle = kKeepIdleS;
  const int interval = kKeepIntervalS;
  const int count = kKeepCount;
  const unsigned int userTimeout = kUserTimeoutMs;
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
  ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
#endif
}

void GatewayLink::Pull() {
  if (pulling_ || !Connected()) return;
  pulling_ = true;
  for (int i = 0; i < kMaxPullsPerCall && Connected() && socket_.waitForReadyRead(0); ++i) {
  }
  pulling_ = false;
  if (!Connected() || socket_.bytesAvailable() == 0) return;
  const QByteArray bytes = socket_.readAll();
  const int64_t now = MonotonicMicros();
  if (!firstByteUs_) firstByteUs_ = now;
  lastByteUs_ = now;
  heardSinceConnect_ = true;
  Take({reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())});
}

void GatewayLink::Take(std::span<const uint8_t> bytes) {
  if (mode_ == GatewayMode::Auto) {
    if (probe_ == GatewayMode::Auto) return;  // nothing asked: nothing answers us
    // The reply's shape tells, whichever framing went last: a slow Modbus TCP
    // gateway may answer the first after the RTU one went.
    sniffed_.insert(sniffed_.end(), bytes.begin(), bytes.end());
    const bool mbap = MbapShaped(sniffed_, transaction_.value_or(0));
    if (!mbap && sniffed_.size() < 6 && probe_ == GatewayMode::Mbap) return;
    mode_ = mbap ? GatewayMode::Mbap : GatewayMode::Rtu;
    probeTimer_.stop();
    const std::vector<uint8_t> heard = std::move(sniffed_);
    sniffed_.clear();
    Tell(Name() + ": " + GatewayModeText(mode_));
    return Take(heard);
  }
  if (mode_ == GatewayMode::Rtu) {
    held_.insert(held_.end(), bytes.begin(), bytes.end());
    heldLastUs_ = MonotonicMicros();
    ReleaseWhole();
    return;
  }
  const uint16_t expected = transaction_.value_or(0);
  const MbapTaken taken = TakeMbap(reader_, bytes, expected);
  in_.insert(in_.end(), taken.rtu.begin(), taken.rtu.end());
  if (!taken.rtu.empty()) answeredLast_ = true;
  if (taken.lineSilent > 0 && taken.lineSilentRtu.size() >= 3) lineSilent_ = taken.lineSilentRtu[2];
  if (tap_ != nullptr) {
    for (const MbapDropped& dropped : taken.dropped) tap_->ReplyDropped({dropped.rtu, dropped.transaction, expected});
    if (taken.lineSilent > 0) tap_->GatewayAnswered(taken.lineSilentRtu, expected);
    if (!taken.rtu.empty()) tap_->ReplyUnwrapped(expected);
  }
  if (!taken.dropped.empty()) {
    stray_ += static_cast<int32_t>(taken.dropped.size());
    Tell(Name() + ": отброшен ответ с номером транзакции " + std::to_string(taken.dropped.back().transaction) +
         " (ждали " + std::to_string(expected) + ")");
  }
  if (taken.refusedFunction)
    Tell(Name() + " не пропускает функцию " + std::to_string(*taken.refusedFunction) +
         " (пользовательские функции у шлюза запрещены)");
  if (taken.broken) {
    ++stray_;
    Tell(Name() + ": отброшены байты вне кадра Modbus TCP");
  }
}

void GatewayLink::ReleaseWhole() {
  while (!held_.empty()) {
    size_t whole = 0;
    if (const auto expected = Modbus::ExpectedReplyLength(lastRequest_, held_);
        expected && *expected > 0 && held_.size() >= static_cast<size_t>(*expected)) {
      whole = static_cast<size_t>(*expected);
    } else if (held_.size() >= 4) {
      const auto crc = Math::Crc16(held_, static_cast<int32_t>(held_.size()) - 3);
      if (crc && *crc == held_[held_.size() - 2] + 256 * held_[held_.size() - 1]) whole = held_.size();
    }
    if (whole == 0) return;
    answeredLast_ = true;
    in_.insert(in_.end(), held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(whole));
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(whole));
  }
}

void GatewayLink::ReleaseStale() {
  if (held_.empty() || MonotonicMicros() - heldLastUs_ < kGatewayJoinUs) return;
  answeredLast_ = true;
  in_.insert(in_.end(), held_.begin(), held_.end());
  held_.clear();
}

int32_t GatewayLink::InBufferCount() {
  Pull();
  ReleaseStale();
  return static_cast<int32_t>(in_.size());
}

uint8_t GatewayLink::Input() {
  if (in_.empty()) Pull();
  ReleaseStale();
  if (in_.empty()) return 0;
  const uint8_t byte = in_.front();
  in_.pop_front();
  return byte;
}

void GatewayLink::Output(std::span<const uint8_t> frame) {
  if (!Connected() || frame.empty()) return;
  firstByteUs_.reset();
  // Pieces of an earlier reply go to the exchange as they are: it judges them late.
  in_.insert(in_.end(), held_.begin(), held_.end());
  held_.clear();
  lastRequest_.assign(frame.begin(), frame.end());
  ++askedSinceConnect_;
  answeredLast_ = false;
  lineSilent_.reset();
  GatewayMode framing = mode_;
  if (framing == GatewayMode::Auto) {
    // Until a reply tells, Modbus TCP and RTU framing take turns: Modbus TCP first,
    // whose header a transparent gateway's controllers ignore (a broadcast with a
    // checksum that fails).
    probe_ = probe_ == GatewayMode::Mbap ? GatewayMode::Rtu : GatewayMode::Mbap;
    sniffed_.clear();
    framing = probe_;
    if (framing == GatewayMode::Mbap) {
      probeFrame_.assign(frame.begin(), frame.end());
      probeTimer_.start(kGatewayProbeMs);
    }
  }
  if (framing == GatewayMode::Mbap) {
    transaction_ = nextTransaction_;
    nextTransaction_ = static_cast<uint16_t>(nextTransaction_ == 0xFFFF ? 1 : nextTransaction_ + 1);
    const std::vector<uint8_t> adu = MbapRequest(frame, *transaction_);
    if (tap_ != nullptr) tap_->RequestWrapped(*transaction_);
    socket_.write(reinterpret_cast<const char*>(adu.data()), static_cast<qint64>(adu.size()));
  } else {
    socket_.write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
  }
  socket_.flush();
}

std::string GatewayLink::Unanswered() const {
  if (!Connected() || askedSinceConnect_ == 0 || answeredLast_) return {};
  // The gateway's own word: its side of the line, or the unit behind it.
  if (lineSilent_ == 0x0A) return Name() + ": нет пути к контроллеру (исключение 0x0A)";
  if (lineSilent_ == 0x0B) return Name() + ": контроллер не ответил шлюзу (исключение 0x0B)";
  // Silence through a gateway cannot be told from the unit's own: all three are
  // named, short enough for the status line.
  return "нет ответа через " + Name() + " (шлюз, линия RS-485 или контроллер)";
}

}  // namespace Port
