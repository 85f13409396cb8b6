#pragma once
// The line through an Ethernet gateway, over one TCP connection: what the serial
// port service does for a device, for a gateway that passes RTU frames through
// or one that speaks Modbus TCP. The exchange sees RTU frames either way.
//
// Connecting never blocks: Open starts it and the link reads closed until the
// gateway takes it. Every failure (no answer, refused, busy with another master,
// the connection lost) leaves the link vanished, so the windows open it again as
// they do a replugged adapter, and is told once in Note.
#include <QObject>
#include <QTcpSocket>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>

#include "exchange/serial_port.h"
#include "exchange/traffic_tap.h"
#include "port/gateway_address.h"
#include "port/mbap_framing.h"

namespace Port {

// How long a gateway may take to accept the connection before it is reported
// as not answering.
inline constexpr int kGatewayConnectMs = 3000;
// A gateway that closes a fresh connection before saying anything this soon is
// taken as busy with another master (the usual way a one-master gateway refuses).
inline constexpr int64_t kGatewayBusyWithinUs = 1'000'000;
// While the framing is unknown, a request sent in Modbus TCP that brings nothing
// back this soon goes again as an RTU frame, within the same reply timeout: the
// framing is found on the first request, and the check loses no exchange to it.
inline constexpr int kGatewayProbeMs = 120;
// A transparent gateway may pass a frame on in pieces (as its serial side hears
// it, or as TCP cuts it): bytes of an RTU reply are held until the reply is whole
// by its length or its checksum, or nothing more came this long.
inline constexpr int64_t kGatewayJoinUs = 60'000;

class GatewayLink final : public QObject {
  Q_OBJECT

 public:
  explicit GatewayLink(GatewayAddress address, QObject* parent = nullptr);
  ~GatewayLink() override;

  const GatewayAddress& Address() const { return address_; }
  // Starts connecting unless connected or connecting; Ok either way.
  Modbus::PortResult Open();
  // Waits (blocking, for a program with no window) until the connection is made
  // and has stood a moment, or has failed: Ok, PortInUse (busy), NotAvailable.
  Modbus::PortResult AwaitOpen();
  void Close();
  bool Connected() const;
  bool Vanished() const { return failed_ && !Connected(); }
  int32_t InBufferCount();
  uint8_t Input();
  void Output(std::span<const uint8_t> frame);
  std::optional<int64_t> FirstByteUs() const { return firstByteUs_; }
  std::optional<int64_t> LastByteUs() const { return lastByteUs_; }
  bool Sending() const { return Connected() && socket_.bytesToWrite() > 0; }
  // A request went out while the framing is unknown: nothing answered it yet.
  bool AskedUnanswered() const { return mode_ == GatewayMode::Auto && probe_ != GatewayMode::Auto; }
  // The framing in use; Auto until the first reply told.
  GatewayMode Mode() const { return mode_; }
  // The Modbus TCP transaction of the last request sent in that framing.
  std::optional<uint16_t> Transaction() const { return transaction_; }
  // Replies dropped for another transaction number, or bytes no header starts.
  int32_t StrayReplies() const { return stray_; }
  // The latest thing to tell the user ("шлюз 10.0.0.5:502: Modbus TCP", a failure).
  const std::string& Note() const { return note_; }
  // Connected, asked, and nothing at all has come back since connecting.
  bool SilentSinceConnect() const { return Connected() && askedSinceConnect_ > 0 && !heardSinceConnect_; }
  // Why the last request through a working connection brought no reply, naming the
  // gateway (its own exception for the line, or nothing at all); empty when it was
  // answered or nothing was asked.
  std::string Unanswered() const;
  // Who hears of transaction numbers and dropped replies (the monitor); none: nobody.
  void SetTransportTap(Modbus::TransportTap* tap) { tap_ = tap; }

 signals:
  void BytesArrived();
  void Noted(const std::string& text);

 private:
  void OnConnected();
  void OnError(QAbstractSocket::SocketError error);
  void OnConnectTimeout();
  void Pull();
  void Take(std::span<const uint8_t> bytes);
  void Fail(const std::string& why);
  void Tell(const std::string& text);
  void SetKeepAlive();
  std::string Name() const { return "шлюз " + GatewayText(address_); }

  GatewayAddress address_;
  QTcpSocket socket_;
  QTimer connectTimer_;
  GatewayMode mode_;
  bool failed_ = false;  // the last connection failed or was lost
  bool connecting_ = false;
  bool busy_ = false;  // the last connection was closed at once: another master has it
  bool pulling_ = false;
  uint64_t generation_ = 0;  // counts connection attempts, for a deferred abort
  int64_t connectedUs_ = 0;
  bool heardSinceConnect_ = false;
  void ReleaseWhole();
  void ReleaseStale();

  std::deque<uint8_t> in_;     // RTU bytes for the exchange
  std::vector<uint8_t> held_;  // RTU bytes of a reply not yet whole
  int64_t heldLastUs_ = 0;
  std::vector<uint8_t> lastRequest_;  // the RTU frame last sent, to know its reply's length
  MbapReader reader_;
  uint16_t nextTransaction_ = 1;
  std::optional<uint16_t> transaction_;
  // Until the framing is known, requests alternate between the two; this is how
  // the last one went out.
  GatewayMode probe_ = GatewayMode::Auto;
  std::vector<uint8_t> sniffed_;  // reply bytes to the last probe, until they tell
  QTimer probeTimer_;             // a Modbus TCP probe unanswered this long goes again as RTU
  std::vector<uint8_t> probeFrame_;
  int32_t stray_ = 0;
  Modbus::TransportTap* tap_ = nullptr;
  int32_t askedSinceConnect_ = 0;
  bool answeredLast_ = false;          // a reply to the last request went to the exchange
  std::optional<uint8_t> lineSilent_;  // the gateway's exception for its line, to the last request
  std::optional<int64_t> firstByteUs_;
  std::optional<int64_t> lastByteUs_;
  std::string note_;
};

}  // namespace Port
