#pragma once
// The exchange monitor's observer of the step: pairs each reply with its request,
// stamps both with the monitor's clock, and keeps the journal, the counters and
// the timeline. Qt-free; the window gives it the clock.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "exchange/traffic_tap.h"
#include "exchange/variant.h"
#include "monitor/traffic_journal.h"
#include "monitor/traffic_stats.h"

namespace Monitor {

inline constexpr size_t kJournalCapacity = 100000;

class TrafficRecorder final : public Modbus::TrafficTap, public Modbus::TransportTap {
 public:
  // clockUs: monotonic microseconds, the same clock as the port's first-byte stamp.
  TrafficRecorder(const Modbus::Variant& variant, std::function<int64_t()> clockUs, size_t capacity = kJournalCapacity);

  // One character's time on the line at the settings in force, read as each request
  // goes out; 0 or unset: unknown, the line is taken as instant. A reply cannot begin
  // before its request has left, so the request's own line time is the least delay.
  void SetCharacterTime(std::function<int64_t()> characterUs) { characterUs_ = std::move(characterUs); }

  void ReplyJudged(const Modbus::JudgedReply& reply) override;
  void RequestSent(const Modbus::SentRequest& request) override;
  void StrayReceived(const Modbus::StrayFrame& stray) override;
  void ReplyTimeoutRaised(int64_t delayUs, int64_t timeoutUs) override;

  void RequestWrapped(uint16_t transaction) override { wrapped_ = transaction; }
  void ReplyUnwrapped(uint16_t transaction) override {
    unwrapped_ = transaction;
    transactionsSeen_ = true;
  }
  void ReplyDropped(const Modbus::DroppedReply& reply) override;
  void GatewayAnswered(std::span<const uint8_t> bytes, uint16_t transaction) override;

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
  // An adapter was seen to echo: delays run from the echo's end.
  bool EchoSeen() const { return echoSeen_; }
  // The gateway answered in Modbus TCP headers (a translating gateway): frames have
  // numbers. A request sent so while the framing was being found is not enough.
  bool TransactionsSeen() const { return transactionsSeen_; }
  int64_t NowUs() const { return clockUs_(); }

 private:
  void Record(TrafficRecord record, uint8_t exceptionCode = 0);
  void NoteEcho(int64_t timeUs);

  const Modbus::Variant variant_;
  std::function<int64_t()> clockUs_;
  std::function<int64_t()> characterUs_;
  TrafficJournal journal_;
  TrafficCounters counters_;
  TrafficTimeline timeline_;
  bool paused_ = false;
  bool echoNoted_ = false;  // the journal has said that the adapter echoes
  bool echoSeen_ = false;
  bool transactionsSeen_ = false;
  // The transport's numbers, until the step's report they belong to.
  std::optional<uint16_t> wrapped_;
  std::optional<uint16_t> unwrapped_;

  // The request on the line, awaiting the next step's judgement.
  struct Outstanding {
    int64_t timeUs;
    int64_t lineUs;                    // its own time on the line
    std::optional<int64_t> earlierUs;  // a repeat: when the same request went out before
    bool idle;
    uint8_t slave;
    uint8_t function;
  };
  std::optional<Outstanding> outstanding_;
  // The last request written, kept past its judgement for the repeat that may follow.
  std::optional<int64_t> lastSentUs_;
};

}  // namespace Monitor
