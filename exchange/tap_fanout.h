#pragma once
// Several observers on the one traffic tap (the monitor and the controller check
// at once). The fan-out is attached to the exchange only while it has an
// observer, so a step with nothing attached costs what it did.
#include <algorithm>
#include <array>

#include "exchange/Modbus_lib.h"
#include "exchange/traffic_tap.h"

namespace Modbus {

class TapFanout final : public TrafficTap {
 public:
  static constexpr size_t kMaxTaps = 4;

  // Adds `tap` (once) and attaches the fan-out. False when full.
  bool Attach(ExchangeState& state, TrafficTap* tap) {
    if (tap == nullptr || tap == this) return false;
    if (std::find(taps_.begin(), taps_.begin() + count_, tap) == taps_.begin() + count_) {
      if (count_ == kMaxTaps) return false;
      taps_[count_++] = tap;
    }
    AttachTap(state, *this);
    return true;
  }

  // Removes `tap`; with none left, the fan-out is detached.
  void Detach(ExchangeState& state, TrafficTap* tap) {
    auto* end = taps_.begin() + count_;
    auto* it = std::find(taps_.begin(), end, tap);
    if (it != end) {
      std::move(it + 1, end, it);
      --count_;
    }
    if (count_ == 0) DetachTap(state, *this);
  }

  size_t Count() const { return count_; }

  void ReplyJudged(const JudgedReply& reply) override {
    for (size_t i = 0; i < count_; ++i) taps_[i]->ReplyJudged(reply);
  }
  void RequestSent(const SentRequest& request) override {
    for (size_t i = 0; i < count_; ++i) taps_[i]->RequestSent(request);
  }
  void StrayReceived(const StrayFrame& stray) override {
    for (size_t i = 0; i < count_; ++i) taps_[i]->StrayReceived(stray);
  }
  void ReplyTimeoutRaised(int64_t delayUs, int64_t timeoutUs) override {
    for (size_t i = 0; i < count_; ++i) taps_[i]->ReplyTimeoutRaised(delayUs, timeoutUs);
  }

 private:
  std::array<TrafficTap*, kMaxTaps> taps_{};
  size_t count_ = 0;
};

}  // namespace Modbus
