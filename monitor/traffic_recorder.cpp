#include "monitor/traffic_recorder.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "exchange/frame_meaning.h"

namespace Monitor {
namespace {

RecordKind KindOf(Modbus::Verdict verdict) {
  switch (verdict) {
    case Modbus::Verdict::Good: return RecordKind::Reply;
    case Modbus::Verdict::Exception: return RecordKind::Exception;
    case Modbus::Verdict::CrcMismatch: return RecordKind::CrcMismatch;
    case Modbus::Verdict::NoAnswer: break;
  }
  return RecordKind::NoAnswer;
}

int32_t ClampDelay(int64_t us) {
  return static_cast<int32_t>(std::clamp<int64_t>(us, 0, std::numeric_limits<int32_t>::max()));
}

}  // namespace

TrafficRecorder::TrafficRecorder(const Modbus::Variant& variant, std::function<int64_t()> clockUs, size_t capacity)
    : variant_(variant), clockUs_(std::move(clockUs)), journal_(capacity) {}

void TrafficRecorder::ReplyJudged(const Modbus::JudgedReply& reply) {
  const std::optional<Outstanding> request = std::exchange(outstanding_, std::nullopt);
  // Nothing went out and nothing came in (port closed, first step): no exchange to show.
  if (!request && reply.bytes.empty()) return;

  const int64_t now = clockUs_();
  if (reply.echoDropped > 0) NoteEcho(now);

  // The engine takes any correct reply for the head request; the monitor tells
  // one that answers something else (a late reply, another slave or function).
  const bool correct = reply.bytes.size() >= 2 &&
                       (reply.verdict == Modbus::Verdict::Good || reply.verdict == Modbus::Verdict::Exception);
  const bool mismatch =
      request && correct && (reply.bytes[0] != request->slave || (reply.bytes[1] & 0x7F) != request->function);

  // The port's stamp places the reply on the line, but only a stamp the line makes
  // possible: not after now, and not before the request has left (a reply cannot
  // begin sooner). Behind an echoing adapter the first byte was the echo's: the
  // delay runs from the echo's end instead, to the reply's own first byte.
  int64_t time = now;
  std::optional<int64_t> sentUs = request ? std::optional(request->timeUs) : std::nullopt;
  bool stamped = false;
  bool late = false;
  bool fromEcho = false;
  if (reply.echoDropped > 0) echoSeen_ = true;
  if (!reply.bytes.empty() && reply.echoDropped == 0 && reply.firstByteUs && *reply.firstByteUs <= now) {
    const int64_t stamp = *reply.firstByteUs;
    if (!request || stamp >= request->timeUs + request->lineUs) {
      stamped = true;
    } else if (correct && !mismatch && request->earlierUs && stamp >= *request->earlierUs + request->lineUs) {
      // Begun within the repeat's own line time: the answer to the send before it.
      stamped = late = true;
      sentUs = request->earlierUs;
    }
    // Otherwise too soon for any request the monitor saw: the judgement's time stands, as a bound.
    if (stamped) time = stamp;
  } else if (!reply.bytes.empty() && request && reply.echoDropped > 0 && reply.requestEndUs && reply.firstByteUs) {
    // The echo's end, as the step dated it: its first byte and a character for each
    // byte after it (the adapter hears the request as it leaves). It may lie before
    // the monitor dated the request, whose write was still returning.
    const int64_t echoEnd = *reply.requestEndUs;
    const int64_t stamp = *reply.firstByteUs;
    if (stamp >= echoEnd && stamp <= now) {
      stamped = fromEcho = true;
      time = stamp;
      sentUs = echoEnd;
    }
  }

  TrafficRecord record(KindOf(reply.verdict), time, reply.bytes);
  // A reply to a request from before the recording began counts as the engine's
  // own, so the filter hides it as it hid that request; its errors still show.
  record.idle = !request || request->idle;
  if (sentUs && !reply.bytes.empty()) {
    record.delayUs = ClampDelay(time - *sentUs);
    record.delayBound = !stamped;
  }
  record.fromEcho = fromEcho;
  if (const auto number = std::exchange(unwrapped_, std::nullopt); number && !reply.bytes.empty()) {
    record.hasTransaction = true;
    record.transaction = *number;
  }
  record.mismatch = mismatch;
  record.late = late;
  Record(std::move(record), reply.exceptionCode);
}

void TrafficRecorder::RequestSent(const Modbus::SentRequest& request) {
  if (!request.written) {
    wrapped_.reset();
    lastSentUs_.reset();  // nothing reached the line, and what was on it is gone with the port
    return;
  }
  const bool idle = Modbus::IsIdleRequest(request.frame, variant_);
  const int64_t now = clockUs_();
  const int64_t characterUs = characterUs_ ? std::max<int64_t>(characterUs_(), 0) : 0;
  outstanding_ = Outstanding{now,
                             characterUs * static_cast<int64_t>(request.frame.size()),
                             request.repeated ? lastSentUs_ : std::nullopt,
                             idle,
                             request.frame.size() > 0 ? request.frame[0] : uint8_t{0},
                             request.frame.size() > 1 ? request.frame[1] : uint8_t{0}};
  lastSentUs_ = now;
  TrafficRecord record(request.repeated ? RecordKind::RepeatedRequest : RecordKind::Request, now, request.frame);
  record.idle = idle;
  if (const auto number = std::exchange(wrapped_, std::nullopt)) {
    record.hasTransaction = true;
    record.transaction = *number;
  }
  unwrapped_.reset();  // what came before this request answers none of its
  Record(std::move(record));
}

void TrafficRecorder::StrayReceived(const Modbus::StrayFrame& stray) {
  const int64_t now = clockUs_();
  const RecordKind kind = stray.kind == Modbus::StrayKind::Late      ? RecordKind::LateReply
                          : stray.kind == Modbus::StrayKind::Foreign ? RecordKind::ForeignFrame
                                                                     : RecordKind::TrailingBytes;
  TrafficRecord record(kind, stray.firstByteUs && *stray.firstByteUs <= now ? *stray.firstByteUs : now, stray.bytes);
  record.checksumGood = stray.checksumGood;
  record.idle = false;
  if (stray.delayUs) record.delayUs = ClampDelay(*stray.delayUs);
  record.timeoutMs = static_cast<uint16_t>(std::clamp<int64_t>(stray.timeoutUs / 1000, 0, 65535));
  Record(std::move(record));
}

// Dropped by the gateway link before the step saw it: a row of its own, counted.
void TrafficRecorder::ReplyDropped(const Modbus::DroppedReply& reply) {
  transactionsSeen_ = true;
  TrafficRecord record(RecordKind::OtherTransaction, clockUs_(), reply.bytes);
  record.checksumGood = true;  // its header's length made it whole; the checksum is the link's own
  record.hasTransaction = true;
  record.transaction = reply.transaction;
  record.expectedTransaction = reply.expected;
  Record(std::move(record));
}

void TrafficRecorder::GatewayAnswered(std::span<const uint8_t> bytes, uint16_t transaction) {
  transactionsSeen_ = true;
  TrafficRecord record(RecordKind::GatewaySilence, clockUs_(), bytes);
  record.checksumGood = true;
  record.hasTransaction = true;
  record.transaction = transaction;
  Record(std::move(record));
}

// Said when it happens, like the echo's note: the counters ignore it.
void TrafficRecorder::ReplyTimeoutRaised(int64_t delayUs, int64_t timeoutUs) {
  if (paused_) return;
  TrafficRecord record(RecordKind::TimeoutNote, clockUs_(), {});
  record.delayUs = ClampDelay(delayUs);
  record.timeoutMs = static_cast<uint16_t>(std::clamp<int64_t>(timeoutUs / 1000, 0, 65535));
  journal_.Append(std::move(record));
}

void TrafficRecorder::ResetCounters() {
  counters_ = TrafficCounters{};
  timeline_.Clear();
}

// Said once a session: the journal shows it like a frame, the counters ignore it.
// While paused it waits for the next echo.
void TrafficRecorder::NoteEcho(int64_t timeUs) {
  if (echoNoted_ || paused_) return;
  echoNoted_ = true;
  journal_.Append(TrafficRecord(RecordKind::EchoNote, timeUs, {}));
}

void TrafficRecorder::Record(TrafficRecord record, uint8_t exceptionCode) {
  if (paused_) return;
  counters_.Count(record, exceptionCode);
  timeline_.Add(record);
  journal_.Append(std::move(record));
}

}  // namespace Monitor
