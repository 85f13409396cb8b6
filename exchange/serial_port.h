#pragma once
// The serial-port seam: what the exchange engine, the start-up and the port
// settings dialog need of a serial port.
//
// Contract:
// - SetSettings takes "speed,parity,data,stop" (e.g. "9600,n,8,2"); an unset, empty
//   or unusable text fails with SettingsRejected. On an open port it applies at once.
// - SetCommPort selects COM port n for the next opening; a number naming no port may
//   fail with NotAvailable, or the failure may come at opening.
// - SetPortOpen(true) opens the selected port with the current settings: PortInUse
//   when another program holds it, SettingsRejected when the device refuses the
//   settings, NotAvailable for anything else. SetPortOpen(false) closes; never fails.
// - PortOpen tells whether the port is open now (a vanished device reads closed).
// - Vanished tells that the port is closed because its device went away under it
//   (an adapter pulled out), not by SetPortOpen(false); an opening that succeeds or
//   fails for the settings clears it, one that finds no device keeps it. While it
//   is set, a name that may no longer stand for the same device (a pseudo-terminal
//   number, reused by whoever asked next) counts as finding none.
// - InBufferCount counts every received byte the system holds at this moment, not
//   only those an event loop has delivered; 0 on a closed port.
// - Input removes and returns exactly one waiting byte, unaltered; 0 when none waits.
// - Output hands a whole frame over for transmission in one call; nothing on a
//   closed port.
// - FirstByteUs: when the first byte received since the last Output became
//   available, in microseconds of the monotonic clock the window's monitor uses;
//   none when no byte came or the port keeps no stamp.
// - FirstByteStamped: FirstByteUs is the moment the byte became readable, taken by a
//   watch of the port's own that a busy machine does not hold up, not when a step
//   or an event loop got round to looking. Only then is a reply judged late by it.
// - LastByteUs: when the latest received byte became available, on the same clock;
//   none when the port keeps no such time. The step keeps the line quiet for 3.5
//   characters after it before it writes.
// - Sending: bytes of the last frame still wait to be handed to the driver (a
//   machine too busy to finish the hand-over in Output); false when it cannot tell.
// - CharacterUs: one character's time on the line at the settings in force (start,
//   data, parity and stop bits); 0 when the port cannot tell.
// - LeastReplyTimeoutMs: the reply timeout a line with a latency of its own (a
//   gateway) needs at least when nobody asked for more; 0 for a serial line.
// - SpeedIsElsewhere: the serial line's speed is set beyond this port (a gateway's
//   own setting), so trying other speeds through it finds nothing new.
// - GatewayName: the gateway the port reaches and the framing it speaks
//   ("шлюз 10.0.0.5:502, Modbus TCP"), for records; empty on a serial line.
// - GatewayFraming: the framing found, as the user is told it once
//   ("шлюз 10.0.0.5:502: Modbus TCP"); empty on a serial line and until found.
// - AttachTransportTap: a transport with a framing of its own (a gateway's Modbus
//   TCP) reports its transaction numbers and the replies it dropped to one
//   observer; nullptr detaches. A serial line has nothing to report.
// - LinkFault: why the link itself is down (a gateway refused, did not answer,
//   was lost, took the connection but answers nothing), in the user's words, so
//   that no one blames the controller; empty while it works or when the port
//   cannot tell.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace Modbus {

class TransportTap;

enum class PortResult {
  Ok,
  SettingsRejected,  // the settings text or the device refused the line settings
  PortInUse,         // another program holds the port
  NotAvailable,      // any other error
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;
  virtual PortResult SetSettings(const std::optional<std::string>& settings) = 0;
  virtual PortResult SetCommPort(int32_t number) = 0;
  virtual PortResult SetPortOpen(bool open) = 0;
  virtual bool PortOpen() const = 0;
  virtual bool Vanished() const { return false; }
  virtual int32_t InBufferCount() = 0;
  virtual uint8_t Input() = 0;
  virtual void Output(std::span<const uint8_t> frame) = 0;
  virtual std::optional<int64_t> FirstByteUs() const { return std::nullopt; }
  virtual bool FirstByteStamped() const { return false; }
  // Whether anyone reads those stamps now (the monitor, a check): a port may spare
  // the work of precise stamps while nobody does. Wanted until said otherwise.
  virtual void WantArrivalStamps(bool /*wanted*/) {}
  virtual std::optional<int64_t> LastByteUs() const { return std::nullopt; }
  virtual int64_t CharacterUs() const { return 0; }
  virtual bool Sending() const { return false; }
  virtual int32_t LeastReplyTimeoutMs() const { return 0; }
  virtual bool SpeedIsElsewhere() const { return false; }
  virtual std::string GatewayName() const { return {}; }
  virtual std::string GatewayFraming() const { return {}; }
  virtual std::string LinkFault() const { return {}; }
  virtual void AttachTransportTap(TransportTap* /*tap*/) {}
};

}  // namespace Modbus
