/*
 * Sorts record kinds into requests, errors, notes and strays. Each frame's bytes are stored inline
 * or on the heap by length. The journal is a deque capped at its capacity, with a sequence counter
 * that runs on across drops and clears.
 */
#include "monitor/traffic_journal.h"

#include <algorithm>

namespace Monitor {

// 100,000 records must stay a few megabytes.
static_assert(sizeof(TrafficRecord) <= 56);

bool IsRequest(RecordKind kind) { return kind == RecordKind::Request || kind == RecordKind::RepeatedRequest; }

bool IsError(RecordKind kind) {
  return kind == RecordKind::Exception || kind == RecordKind::CrcMismatch || kind == RecordKind::NoAnswer;
}

bool IsNote(RecordKind kind) { return kind == RecordKind::EchoNote || kind == RecordKind::TimeoutNote; }

bool IsStray(RecordKind kind) {
  return kind == RecordKind::LateReply || kind == RecordKind::ForeignFrame || kind == RecordKind::TrailingBytes ||
         kind == RecordKind::OtherTransaction || kind == RecordKind::GatewaySilence;
}

TrafficRecord::TrafficRecord(RecordKind k, int64_t time, std::span<const uint8_t> bytes) : timeUs(time), kind(k) {
  // No frame of the exchange exceeds 260 bytes; anything longer is cut, never overrun.
  size_ = static_cast<uint16_t>(std::min<size_t>(bytes.size(), UINT16_MAX));
  uint8_t* target = inline_.data();
  // A frame of 22 bytes stays inline; 23 or more get a heap buffer of exactly that size, which
  // Bytes() then prefers.
  if (size_ > kInlineBytes) {
    heap_ = std::make_unique<uint8_t[]>(size_);
    target = heap_.get();
  }
  std::copy_n(bytes.begin(), size_, target);
}

std::span<const uint8_t> TrafficRecord::Bytes() const { return {heap_ ? heap_.get() : inline_.data(), size_}; }

// A capacity of 0 becomes 1, so Append always keeps the newest record.
TrafficJournal::TrafficJournal(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {}

void TrafficJournal::Append(TrafficRecord record) {
  if (records_.size() >= capacity_) records_.pop_front();
  records_.push_back(std::move(record));
  // Counting every append, dropped or not, keeps FirstSeq pointing at At(0).
  ++nextSeq_;
}

void TrafficJournal::Clear() { records_.clear(); }

}  // namespace Monitor
