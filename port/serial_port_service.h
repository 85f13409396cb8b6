#pragma once
// The serial-port seam over QSerialPort: the one port the window, the exchange
// engine and the settings dialog share. Polled, never event-driven: every call
// looks at the device itself, so bytes count even when no event loop has run.
#include <QObject>
#include <QSerialPort>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "config/line_settings.h"
#include "exchange/serial_port.h"
#include "port/arrival_stamper.h"
#include "port/device_identity.h"
#include "port/gateway_link.h"
#include "port/serial_port_names.h"

namespace Port {

class SerialPortService final : public QObject, public Modbus::SerialPort {
  Q_OBJECT

 public:
  // COM port n opens the device the map gives for n, else DefaultPortDevice(n). A
  // name that NamesGateway opens that gateway instead (port/gateway_link.h).
  // Until the first SetSettings the line is "9600,n,8,1" and the port is COM1.
  explicit SerialPortService(PortDeviceMap map, QObject* parent = nullptr);
  ~SerialPortService() override;

  // Unparseable or unset text: SettingsRejected and nothing changes. On an open
  // port the line is set at once; a device refusal restores the previous line.
  Modbus::PortResult SetSettings(const std::optional<std::string>& settings) override;
  // 1..255, used at the next opening; other numbers name no port (NotAvailable).
  Modbus::PortResult SetCommPort(int32_t number) override;
  // Opening an open port changes nothing. A device that is missing, is no serial
  // line or may not be used: NotAvailable; held by another user: PortInUse; the
  // line refused: SettingsRejected, and the port stays closed. After the device
  // vanished, its name is opened again only while it may stand for the same device
  // (MayBeTheSameDevice); otherwise NotAvailable, and the port stays vanished.
  Modbus::PortResult SetPortOpen(bool open) override;
  bool PortOpen() const override;
  bool Vanished() const override;
  int32_t InBufferCount() override;
  uint8_t Input() override;
  void Output(std::span<const uint8_t> frame) override;
  // When bytes first became readable after a frame went out: the earliest of the
  // stamper thread's sighting, the service's own read (which may beat a thread the
  // machine ran late) and the event loop's notice. A stamp belongs to its frame:
  // the next frame, or a closing, forgets it. Without the stamper (not asked for
  // lately, or no such thread here) bytes first found by a step's own poll get no
  // stamp: that time is the step's, not the reply's.
  std::optional<int64_t> FirstByteUs() const override;
  // The stamper thread's own sighting at real-time priority gave FirstByteUs.
  bool FirstByteStamped() const override;
  // Unwanted, the watch thread sleeps; the event loop's notice still dates a reply.
  void WantArrivalStamps(bool wanted) override { stampsWanted_ = wanted; }
  // When bytes last arrived: the event loop's notice or a step's poll that found
  // more, whichever came later.
  std::optional<int64_t> LastByteUs() const override;
  // At the line settings in force, parsed once when they were set.
  // No character time through a gateway: its serial line is its own.
  int64_t CharacterUs() const override { return gateway_ ? 0 : characterUs_; }
  bool Sending() const override;
  int32_t LeastReplyTimeoutMs() const override { return gateway_ ? kGatewayReplyTimeoutMs : 0; }
  bool SpeedIsElsewhere() const override { return gateway_ != nullptr; }
  std::string GatewayName() const override;
  std::string GatewayFraming() const override;
  // Also, on a gateway that is connected, why the last request went unanswered,
  // naming the gateway (GatewayLink::Unanswered).
  std::string LinkFault() const override;
  // A gateway's transaction numbers and dropped replies, for the monitor.
  void AttachTransportTap(Modbus::TransportTap* tap) override;

  // The gateway the port opened, or none on a serial device.
  const GatewayLink* Gateway() const { return gateway_.get(); }
  // For a program with no window: waits until the gateway's connection is made or
  // has failed (Ok at once on a serial device).
  Modbus::PortResult AwaitGateway();

 signals:
  // Bytes came in (the event loop's notice), for an owner paced by the line.
  void BytesArrived();
  // What a gateway has to tell the user: the framing it speaks, a failure.
  void GatewayNoted(const std::string& text);

 private:
  void NoteArrival();
  void OnError(QSerialPort::SerialPortError error);
  void PullPending();
  void Close();
  bool ApplyLine(const Module2::LineSettings& line);

  Modbus::PortResult OpenGateway(const std::string& name);

  PortDeviceMap map_;
  std::unique_ptr<GatewayLink> gateway_;  // while the port names a gateway
  Modbus::TransportTap* transportTap_ = nullptr;
  QSerialPort port_;
  std::string openedName_;         // the name the port was last opened by
  DeviceIdentity openedIdentity_;  // what that name stood for then
  Module2::LineSettings line_;
  int64_t characterUs_ = 0;  // of line_
  int32_t commPort_ = 1;
  bool lost_ = false;                   // the device failed; closed at the next chance
  bool vanished_ = false;               // closed because the device went away, not by a caller
  uint64_t generation_ = 0;             // counts openings and closings, for a deferred close
  bool lowLatencySet_ = false;          // we set the driver's low-latency flag; undo at close
  std::optional<int64_t> firstByteUs_;  // the event loop's, monotonic, since the last Output
  std::optional<int64_t> lastByteUs_;   // monotonic, when bytes last arrived
  bool pulling_ = false;                // a step's poll is reading: readyRead is not the event loop's
  ArrivalStamper stamper_;
  // Frames sent since someone last asked for a stamp (the monitor or a check
  // does, on every reply). The watch thread wakes only while stamps are asked
  // for, so a closed monitor costs no wake-ups.
  mutable int32_t framesSinceStampAsked_ = 0;
  // The exchange itself asks on every reply, for its own timing, where the event
  // loop's notice would do: the window says whether a reader of stamps is there.
  bool stampsWanted_ = true;
};

}  // namespace Port
