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
  int64_t time = now;
  // The port's stamp places the reply on the line; one from before the request
  // (bytes that were already waiting) or after now cannot be this reply's.
  const bool stamped = !reply.bytes.empty() && reply.firstByteUs &&
                       (!request || *reply.firstByteUs >= request->timeUs) && *reply.firstByteUs <= now;
  if (stamped) time = *reply.firstByteUs;

  TrafficRecord record(KindOf(reply.verdict), time, reply.bytes);
  // A reply to a request from before the recording began counts as the engine's
  // own, so the filter hides it as it hid that request; its errors still show.
  record.idle = !request || request->idle;
  if (request && !reply.bytes.empty()) {
    record.delayUs = ClampDelay(time - request->timeUs);
    record.delayBound = !stamped;
  }
  // The engine takes any correct reply for the head request; the monitor tells
  // one that answers something else (a late reply, another slave or function).
  if (request && reply.bytes.size() >= 2 &&
      (reply.verdict == Modbus::Verdict::Good || reply.verdict == Modbus::Verdict::Exception))
    record.mismatch = reply.bytes[0] != request->slave || (reply.bytes[1] & 0x7F) != request->function;
  Record(std::move(record), reply.exceptionCode);
}

void TrafficRecorder::RequestSent(const Modbus::SentRequest& request) {
  if (!request.written) return;  // nothing reached the line
  const bool idle = Modbus::IsIdleRequest(request.frame, variant_);
  const int64_t now = clockUs_();
  outstanding_ = Outstanding{now, idle, request.frame.size() > 0 ? request.frame[0] : uint8_t{0},
                             request.frame.size() > 1 ? request.frame[1] : uint8_t{0}};
  TrafficRecord record(request.repeated ? RecordKind::RepeatedRequest : RecordKind::Request, now, request.frame);
  record.idle = idle;
  Record(std::move(record));
}

void TrafficRecorder::ResetCounters() {
  counters_ = TrafficCounters{};
  timeline_.Clear();
}

void TrafficRecorder::Record(TrafficRecord record, uint8_t exceptionCode) {
  if (paused_) return;
  counters_.Count(record, exceptionCode);
  timeline_.Add(record);
  journal_.Append(std::move(record));
}

}  // namespace Monitor
