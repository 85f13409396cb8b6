#pragma once
// The exchange step's report of the traffic to an optional observer (the
// exchange monitor). Facts only: the step reads no clock, so time stamps are the
// observer's, and the port's arrival stamp is passed on as the port gave it.
#include <cstdint>
#include <optional>
#include <span>

#include "exchange/Modbus_lib.h"

namespace Modbus {

// How the step judged the bytes it took in.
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
};

// The one observer of the exchange, not owned: attached until detached. Detaching
// a tap that is not the attached one leaves the attached one in place.
inline void AttachTap(ExchangeState& st, TrafficTap& tap) { st.Tap = &tap; }
inline void DetachTap(ExchangeState& st, const TrafficTap& tap) {
  if (st.Tap == &tap) st.Tap = nullptr;
}

}  // namespace Modbus
