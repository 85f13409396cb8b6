#pragma once
// The exchange monitor's observer of the step: pairs each reply with its request,
// stamps both with the monitor's clock, and keeps the journal, the counters and
// the timeline. Qt-free; the window gives it the clock.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "exchange/traffic_tap.h"
#include "exchange/variant.h"
#include "monitor/traffic_journal.h"
#include "monitor/traffic_stats.h"

namespace Monitor {

inline constexpr size_t kJournalCapacity = 100000;

class TrafficRecorder final : public Modbus::TrafficTap {
 public:
  // clockUs: monotonic microseconds, the same clock as the port's first-byte stamp.
  TrafficRecorder(const Modbus::Variant& variant, std::function<int64_t()> clockUs, size_t capacity = kJournalCapacity);

  void ReplyJudged(const Modbus::JudgedReply& reply) override;
  void RequestSent(const Modbus::SentRequest& request) override;

  // Paused: frames pass unrecorded and uncounted (the pairing goes on).
  void SetPaused(bool paused) { paused_ = paused; }
  bool Paused() const { return paused_; }
  // "Сбросить": counters and timeline start again. "Очистить": the journal empties.
  void ResetCounters();
  void ClearJournal() { journal_.Clear(); }

  const TrafficJournal& Journal() const { return journal_; }
  const TrafficCounters& Counters() const { return counters_; }
  const TrafficTimeline& Timeline() const { return timeline_; }
  const Modbus::Variant& ProgramVariant() const { return variant_; }
  int64_t NowUs() const { return clockUs_(); }

 private:
  void Record(TrafficRecord record, uint8_t exceptionCode = 0);

  const Modbus::Variant variant_;
  std::function<int64_t()> clockUs_;
  TrafficJournal journal_;
  TrafficCounters counters_;
  TrafficTimeline timeline_;
  bool paused_ = false;

  // The request on the line, awaiting the next step's judgement.
  struct Outstanding {
    int64_t timeUs;
    bool idle;
    uint8_t slave;
    uint8_t function;
  };
  std::optional<Outstanding> outstanding_;
};

}  // namespace Monitor
