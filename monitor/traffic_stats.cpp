/*
 * Holds the monitor's numbers. DelayStats keeps an exact minimum and maximum plus fixed 0.1 ms
 * bins for the median. TrafficCounters puts each record under one outcome and feeds the delay
 * stats. TrafficTimeline is a ring of per-second bins indexed by the second modulo kSeconds, and a
 * slot is reused when a different second lands in it.
 */
#include "monitor/traffic_stats.h"

#include <algorithm>

namespace Monitor {

void DelayStats::Add(int32_t delayUs) {
  // A negative delay counts as 0.
  delayUs = std::max(delayUs, 0);
  if (count_ == 0) {
    min_ = max_ = delayUs;
  } else {
    min_ = std::min(min_, delayUs);
    max_ = std::max(max_, delayUs);
  }
  ++count_;
  // 2,350 µs lands in bin 23; anything from 1,999,900 µs on lands in the last bin.
  ++bins_[std::min(static_cast<size_t>(delayUs / kBinUs), kBins - 1)];
}

std::optional<int32_t> DelayStats::MinUs() const { return count_ > 0 ? std::optional(min_) : std::nullopt; }
std::optional<int32_t> DelayStats::MaxUs() const { return count_ > 0 ? std::optional(max_) : std::nullopt; }

std::optional<int32_t> DelayStats::MedianUs() const {
  if (count_ == 0) return std::nullopt;
  // A count of 4 takes the 2nd value and a count of 5 the 3rd.
  const int64_t middle = (count_ + 1) / 2;  // the lower median for an even count
  int64_t seen = 0;
  for (size_t i = 0; i < kBins; ++i) {
    seen += bins_[i];
    // A single delay of 2,310 µs gives bin 23, centre 2,350, clamped to the maximum 2,310.
    if (seen >= middle) return std::clamp(static_cast<int32_t>(i) * kBinUs + kBinUs / 2, min_, max_);
  }
  return max_;
}

void TrafficCounters::Count(const TrafficRecord& record, uint8_t exceptionCode) {
  // A mismatched record counts only here, whatever its kind, and adds no delay.
  if (record.mismatch) {
    ++mismatched;
    return;
  }
  if (record.late) {
    // Not a plain good exchange, but its delay is the controller's true one.
    ++late;
    if (!record.delayBound) delay.Add(record.delayUs);
    return;
  }
  switch (record.kind) {
    // A repeat counts both as repeated and as a request.
    case RecordKind::RepeatedRequest: ++repeated; [[fallthrough]];
    case RecordKind::Request: ++requests; return;
    case RecordKind::Reply: ++good; break;
    case RecordKind::Exception: ++exceptions[exceptionCode]; break;
    case RecordKind::CrcMismatch: ++crcErrors; return;
    case RecordKind::NoAnswer: ++noAnswer; return;
    case RecordKind::EchoNote:
    case RecordKind::TimeoutNote: return;
    case RecordKind::ForeignFrame: ++foreign; return;
    case RecordKind::TrailingBytes: ++trailing; return;
    case RecordKind::OtherTransaction: ++otherTransaction; return;
    case RecordKind::GatewaySilence: ++gatewaySilence; return;
    case RecordKind::LateReply: ++lateReplies; break;  // its delay is the controller's true one
  }
  // Only Reply, Exception and LateReply reach here; an unknown (-1) or bound delay stays out.
  if (record.delayUs >= 0 && !record.delayBound) delay.Add(record.delayUs);
}

void TrafficTimeline::Add(const TrafficRecord& record) {
  if (IsRequest(record.kind) || IsNote(record.kind)) return;
  // Rounds down for negative times, so -1 µs is second -1, not 0.
  const int64_t second = record.timeUs >= 0 ? record.timeUs / 1000000 : record.timeUs / 1000000 - 1;
  Second& bin = seconds_[static_cast<size_t>(((second % kSeconds) + kSeconds) % kSeconds)];
  // A slot still holding an older second is reset before counting.
  if (bin.second != second) bin = Second{second};
  ++bin.judged;
  if (IsError(record.kind) || IsStray(record.kind) || record.mismatch || record.late) ++bin.errors;
  const bool answered = (record.kind == RecordKind::Reply || record.kind == RecordKind::Exception) && !record.mismatch;
  if (record.delayUs >= 0 && !record.delayBound && answered) {
    bin.delaySumUs += record.delayUs;
    ++bin.delayCount;
    bin.delayMaxUs = std::max(bin.delayMaxUs, record.delayUs);
  }
}

TrafficTimeline::Second TrafficTimeline::At(int64_t second) const {
  const Second& bin = seconds_[static_cast<size_t>(((second % kSeconds) + kSeconds) % kSeconds)];
  // A slot overwritten by a later second, 600 s on, reads as empty.
  return bin.second == second ? bin : Second{};
}

}  // namespace Monitor
