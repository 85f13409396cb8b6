// Misbehaviour on demand: what the simulator does to a reply before it goes
// on the line (or instead of sending it).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

namespace Sim {

using Clock = std::chrono::steady_clock;

// One write to the line, due at a given time. Tag is the wire-log tag. `then` is
// written `gap` after this one was really written (the second half of a split
// reply), so the gap on the line is never shorter than asked, however late the
// first write was.
struct Transmission {
  Clock::time_point due;
  const char* tag;
  std::vector<uint8_t> bytes;
  Clock::duration gap{};
  std::vector<Transmission> then{};
};

class Faults {
 public:
  // Request handling (read by the responder).
  bool silence = false;       // hear requests, but neither execute nor answer them
  uint8_t exceptionCode = 0;  // non-zero: refuse every request with this code

  // Reply shaping (applied by Shape()).
  bool wrongAddress = false;   // reply carries the next slave address
  bool wrongFunction = false;  // reply carries the next function code
  unsigned delayMs = 0;        // reply waits this long after the request
  unsigned splitMs = 0;        // reply goes out in two halves this far apart

  // The test rig and its faults (read by the responder after every write).
  std::array<int, 10> loopback{};    // output k+1 wired to input loopback[k] (1..6), 0: not wired
  int stuckOutput = 0;               // 1..10: this output never switches on
  int deadInput = 0;                 // 1..6: this input never shows a signal
  bool eepromIgnoresWrites = false;  // function 101 is heard and never answered

  // The line's misbehaviours around a reply.
  unsigned lateMs = 100;      // a late reply starts this long after its request's last byte
  int secondUnitMs = -1;      // >= 0: a second unit at the same address sends the same reply this long after the first
  bool trailingByte = false;  // one stray byte right after every reply, with no gap

  // Every Nth reply from now on (0 = never); counting restarts with each call.
  void SetDropEvery(unsigned n) {
    dropEvery_ = n;
    dropCount_ = 0;
  }
  void SetCorruptEvery(unsigned n) {
    corruptEvery_ = n;
    corruptCount_ = 0;
  }
  // K random bytes sent once, right before the next reply (0 cancels).
  void SetNoise(unsigned k) { noise_ = k; }
  // Every Nth reply from now on starts lateMs after its request (0 = never).
  void SetLateEvery(unsigned n) {
    lateEvery_ = n;
    lateCount_ = 0;
  }
  unsigned LateEvery() const { return lateEvery_; }
  // Whether the reply being planned now is a late one (counts the replies).
  bool TakeLate();
  // A seeded random mix: each reply, with probability percent/100, gets one
  // fault drawn at random (drop, corrupt, split or delay across a 50 ms step,
  // or noise before it). 0 percent turns the mix off.
  void SetMix(unsigned percent, uint32_t seed) {
    mixPercent_ = percent;
    mixRandom_.seed(seed);
  }
  unsigned MixPercent() const { return mixPercent_; }
  // Noise sent on and on at this many bytes per second, whatever the line
  // carries (0 = off); the simulator takes it in chunks.
  void SetStream(unsigned bytesPerSecond) { streamRate_ = bytesPerSecond; }
  unsigned StreamRate() const { return streamRate_; }
  std::vector<uint8_t> StreamChunk(size_t n);
  unsigned DropEvery() const { return dropEvery_; }
  unsigned CorruptEvery() const { return corruptEvery_; }
  unsigned Noise() const { return noise_; }

  void Clear();

  // What to do with one complete reply (checksum included) to a request that ended at 'now'.
  struct Plan {
    std::vector<uint8_t> reply;       // the reply as altered
    bool dropped = false;             // nothing is sent
    const char* mixed = nullptr;      // the fault the mix gave this reply, if any
    std::vector<Transmission> sends;  // in order of 'due'
  };
  Plan Shape(std::vector<uint8_t> reply, Clock::time_point now);

 private:
  unsigned dropEvery_ = 0, dropCount_ = 0;
  unsigned corruptEvery_ = 0, corruptCount_ = 0;
  unsigned noise_ = 0;
  unsigned lateEvery_ = 0, lateCount_ = 0;
  unsigned mixPercent_ = 0;
  unsigned streamRate_ = 0;
  std::mt19937 mixRandom_{1};
  std::minstd_rand random_{20240501};  // fixed seed: noise is the same on every run
};

}  // namespace Sim
