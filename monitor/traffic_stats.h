#pragma once
// What the monitor counts since its start or its last reset: the exchange's
// outcomes, the reply delay's spread, and a per-second timeline for the plot.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "monitor/traffic_journal.h"

namespace Monitor {

// Minimum, median and maximum of the reply delay (a late reply's from the send it
// answers; none shorter than its request's own time on the line). The median comes from 0.1 ms
// bins up to 2 s (a reply later than that is judged with the next step anyway),
// so memory stays fixed however long the count runs.
class DelayStats {
 public:
  static constexpr int32_t kBinUs = 100;
  static constexpr size_t kBins = 20000;

  void Add(int32_t delayUs);
  int64_t Count() const { return count_; }
  std::optional<int32_t> MinUs() const;
  std::optional<int32_t> MaxUs() const;
  std::optional<int32_t> MedianUs() const;  // the middle bin's centre, clamped to min..max

 private:
  std::vector<int64_t> bins_ = std::vector<int64_t>(kBins, 0);
  int64_t count_ = 0;
  int32_t min_ = 0;
  int32_t max_ = 0;
};

struct TrafficCounters {
  int64_t requests = 0;  // every request written, repeats included
  int64_t repeated = 0;
  int64_t good = 0;  // correct replies other than exceptions
  int64_t noAnswer = 0;
  int64_t crcErrors = 0;
  int64_t mismatched = 0;                 // correct replies that do not answer their request
  int64_t late = 0;                       // correct replies to the send before a repeat
  int64_t lateReplies = 0;                // replies to an earlier, unanswered request, never taken
  int64_t foreign = 0;                    // frames that answer no request on the line
  int64_t trailing = 0;                   // bytes after a judged reply, before the next request
  int64_t otherTransaction = 0;           // Modbus TCP replies of another transaction, dropped
  int64_t gatewaySilence = 0;             // a gateway's own word that its line did not answer
  std::map<uint8_t, int64_t> exceptions;  // by code
  DelayStats delay;

  void Count(const TrafficRecord& record, uint8_t exceptionCode);
};

// Replies and errors per second of the monitor's clock, with the mean and the
// largest reply delay, for the last kSeconds seconds.
class TrafficTimeline {
 public:
  static constexpr int64_t kSeconds = 600;

  struct Second {
    int64_t second = -1;  // whole seconds of the clock; -1: no data
    int32_t judged = 0;   // replies judged (good, exception, mismatch, none)
    int32_t errors = 0;
    int64_t delaySumUs = 0;
    int32_t delayCount = 0;
    int32_t delayMaxUs = 0;
  };

  void Add(const TrafficRecord& record);
  void Clear() { seconds_.fill(Second{}); }
  // The bin of that second, empty if none was recorded for it (or it is too old).
  Second At(int64_t second) const;

 private:
  std::array<Second, kSeconds> seconds_{};
};

}  // namespace Monitor
