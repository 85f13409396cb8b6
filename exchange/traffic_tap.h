#pragma once
// The exchange step's report of the traffic to an optional observer (the
// exchange monitor). Facts only: the step reads no clock, so time stamps are the
// observer's, and the port's arrival stamp is passed on as the port gave it.
#include <cstdint>
#include <optional>
#include <span>

#include "exchange/Modbus_lib.h"

namespace Modbus {

// How the step judged the bytes it took in. Bytes that are not the reply to the
// request (late, foreign, trailing) never reach a verdict: see StrayFrame.
enum class Verdict : uint8_t {
  Good,         // checksum correct
  Exception,    // checksum correct, function code with the exception bit
  CrcMismatch,  // 3 or more bytes, checksum wrong
  NoAnswer,     // 0 to 2 bytes
};

struct JudgedReply {
  std::span<const uint8_t> bytes;  // as stored this step (at most 260)
  Verdict verdict = Verdict::NoAnswer;
  uint8_t exceptionCode = 0;           // for Verdict::Exception
  std::optional<int64_t> firstByteUs;  // the port's stamp of the first byte, if it keeps one
  int32_t echoDropped = 0;             // bytes an echoing adapter sent back ahead of the reply, dropped
  // When the request's last byte is known to have left: the end of its echo, behind
  // an echoing adapter (same clock as firstByteUs). None: only the send time is known.
  std::optional<int64_t> requestEndUs;
};

struct StrayFrame {
  StrayKind kind = StrayKind::Foreign;
  std::span<const uint8_t> bytes;      // as received (at most 260)
  bool checksumGood = false;           // the bytes are one frame with a correct checksum
  std::optional<int64_t> firstByteUs;  // its first byte came then at the latest (the port's stamps, or the step's time)
  // Late: from the last byte of the request it answers to its own first byte, and
  // the reply timeout that request had. That request was judged "no answer" in an
  // earlier ReplyJudged; its late reply follows it, before or after the next
  // RequestSent.
  std::optional<int64_t> delayUs;
  int64_t timeoutUs = 0;
  // The ring slot of the request it answers (Late) or that was on the line (the
  // others); -1 when none is known.
  int32_t slot = -1;
};

struct SentRequest {
  std::span<const uint8_t> frame;  // slave address to CRC
  bool repeated = false;           // the head request again, after a failed exchange
  bool written = false;            // false: the port was closed and nothing went out
  int32_t slot = -1;               // the ring position of the request (who queued it knows it by this)
};

class TrafficTap {
 public:
  virtual ~TrafficTap() = default;
  // Once per step, first: what came in for the request sent the step before.
  virtual void ReplyJudged(const JudgedReply& reply) = 0;
  // Then the request the step framed (not called for a slot that cannot be framed).
  virtual void RequestSent(const SentRequest& request) = 0;
  // Bytes that are no reply of the request on the line, reported once they end
  // (a frame's length or checksum, the line's quiet, or the next request). They
  // never replace the request's own judgement, which comes in ReplyJudged.
  virtual void StrayReceived(const StrayFrame& stray) { (void)stray; }
  // The window's exchange waits longer for a controller seen to answer late: its
  // latest late reply's delay and the reply timeout now in use.
  virtual void ReplyTimeoutRaised(int64_t delayUs, int64_t timeoutUs) { (void)delayUs, (void)timeoutUs; }
};

// The one observer of the exchange, not owned: attached until detached. Detaching
// a tap that is not the attached one leaves the attached one in place.
inline void AttachTap(ExchangeState& st, TrafficTap& tap) { st.Tap = &tap; }
inline void DetachTap(ExchangeState& st, const TrafficTap& tap) {
  if (st.Tap == &tap) st.Tap = nullptr;
}

// ---- What a transport with a framing of its own tells, beside the step ----
// A gateway that speaks Modbus TCP wraps each request in a header with a
// transaction number, and drops a reply of another transaction before the step
// sees it. The port reports these to one observer (the monitor); the step and its
// tap know nothing of them.

// A reply the transport dropped: its transaction number is not the request's.
struct DroppedReply {
  std::span<const uint8_t> bytes;  // as the step would have had it: unit, PDU, a checksum of its own
  uint16_t transaction = 0;        // the number it carried
  uint16_t expected = 0;           // the request's
};

class TransportTap {
 public:
  virtual ~TransportTap() = default;
  // The request being written goes out under this transaction number (reported
  // before the step's RequestSent for it).
  virtual void RequestWrapped(uint16_t transaction) = 0;
  // A reply passed on to the step carried this transaction number (before the
  // step's ReplyJudged for it).
  virtual void ReplyUnwrapped(uint16_t transaction) = 0;
  virtual void ReplyDropped(const DroppedReply& reply) = 0;
  // The gateway answered for the line with its own exception (0x0A: no path to
  // the unit, 0x0B: the unit did not answer); the step sees silence. The bytes as
  // an RTU frame, as in DroppedReply.
  virtual void GatewayAnswered(std::span<const uint8_t> bytes, uint16_t transaction) = 0;
};

}  // namespace Modbus
