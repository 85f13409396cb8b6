#include "sim/faults.h"

#include "sim/crc16.h"

#include <algorithm>

namespace Sim {

namespace {

// True on every nth call since the counter was reset (never when n is 0).
bool EveryNth(unsigned n, unsigned& count) {
  if (n == 0) return false;
  if (++count < n) return false;
  count = 0;
  return true;
}

}  // namespace

void Faults::Clear() {
  silence = false;
  exceptionCode = 0;
  wrongAddress = false;
  wrongFunction = false;
  delayMs = 0;
  splitMs = 0;
  SetDropEvery(0);
  SetCorruptEvery(0);
  SetNoise(0);
  SetLateEvery(0);
  lateMs = 100;
  secondUnitMs = -1;
  trailingByte = false;
  mixPercent_ = 0;
  streamRate_ = 0;
}

bool Faults::TakeLate() { return EveryNth(lateEvery_, lateCount_); }

std::vector<uint8_t> Faults::StreamChunk(size_t n) {
  std::vector<uint8_t> noise(n);
  std::generate(noise.begin(), noise.end(), [this] { return static_cast<uint8_t>(random_() & 0xFF); });
  return noise;
}

Faults::Plan Faults::Shape(std::vector<uint8_t> reply, Clock::time_point now) {
  Plan plan;
  // The mix's fault for this reply, on top of the standing ones.
  enum class Mixed { None, Drop, Corrupt, Split, Delay, Noise } mixed = Mixed::None;
  if (mixPercent_ > 0 && mixRandom_() % 100 < mixPercent_) {
    static constexpr const char* names[] = {"drop", "corrupt", "split", "delay", "noise"};
    const auto kind = mixRandom_() % 5;
    mixed = static_cast<Mixed>(kind + 1);
    plan.mixed = names[kind];
  }
  if (mixed == Mixed::Noise && noise_ == 0) noise_ = 16;
  if (reply.size() >= 4) {
    // A well-formed reply from the wrong slave or for the wrong function: fresh checksum.
    if (wrongAddress) reply[0] = reply[0] >= 247 ? 1 : static_cast<uint8_t>(reply[0] + 1);
    if (wrongFunction) reply[1] = static_cast<uint8_t>(reply[1] + 1);
    if (wrongAddress || wrongFunction) RefreshCrc(reply);
    if (EveryNth(corruptEvery_, corruptCount_) || mixed == Mixed::Corrupt) {
      reply[reply.size() - 2] ^= 0xFF;
      reply[reply.size() - 1] ^= 0xFF;
    }
  }
  plan.reply = reply;
  if (EveryNth(dropEvery_, dropCount_) || mixed == Mixed::Drop) {
    plan.dropped = true;
    return plan;
  }

  // A mixed delay or split reaches past the master's 50 ms step.
  auto due = now + std::chrono::milliseconds(mixed == Mixed::Delay ? 70 : delayMs);
  const unsigned splitAfterMs = mixed == Mixed::Split ? 60 : splitMs;
  if (noise_ > 0) {
    std::vector<uint8_t> noise(noise_);
    std::generate(noise.begin(), noise.end(), [this] { return static_cast<uint8_t>(random_() & 0xFF); });
    plan.sends.push_back({due, "NOISE", std::move(noise)});
    noise_ = 0;
  }
  // After the reply's last byte: a stray byte stuck to it, then a second unit's copy.
  std::vector<Transmission> after;
  Clock::duration gapAfter = std::chrono::milliseconds(std::max(secondUnitMs, 0));
  if (secondUnitMs >= 0) after.push_back({due, "SECOND", reply});
  if (trailingByte) {
    std::vector<Transmission> trail;
    trail.push_back({due, "TRAIL", {0x00}, gapAfter, std::move(after)});
    after = std::move(trail);
    gapAfter = {};
  }
  if (splitAfterMs > 0 && reply.size() >= 2) {
    const auto half = static_cast<std::ptrdiff_t>(reply.size() / 2);
    Transmission second{due, "TX", {reply.begin() + half, reply.end()}, gapAfter, std::move(after)};
    plan.sends.push_back({due,
                          "TX",
                          {reply.begin(), reply.begin() + half},
                          std::chrono::milliseconds(splitAfterMs),
                          {std::move(second)}});
  } else {
    plan.sends.push_back({due, "TX", std::move(reply), gapAfter, std::move(after)});
  }
  return plan;
}

}  // namespace Sim
