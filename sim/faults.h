// Misbehaviour on demand: what the simulator does to a reply before it goes
// on the line (or instead of sending it).
#pragma once

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

namespace vtksim {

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

    // Reply shaping (applied by shape()).
    bool wrongAddress = false;  // reply carries the next slave address
    bool wrongFunction = false; // reply carries the next function code
    unsigned delayMs = 0;       // reply waits this long after the request
    unsigned splitMs = 0;       // reply goes out in two halves this far apart

    // Every Nth reply from now on (0 = never); counting restarts with each call.
    void setDropEvery(unsigned n) { dropEvery_ = n; dropCount_ = 0; }
    void setCorruptEvery(unsigned n) { corruptEvery_ = n; corruptCount_ = 0; }
    // K random bytes sent once, right before the next reply (0 cancels).
    void setNoise(unsigned k) { noise_ = k; }
    unsigned dropEvery() const { return dropEvery_; }
    unsigned corruptEvery() const { return corruptEvery_; }
    unsigned noise() const { return noise_; }

    void clear();

    // What to do with one complete reply (checksum included) to a request that ended at 'now'.
    struct Plan {
        std::vector<uint8_t> reply;         // the reply as altered
        bool dropped = false;               // nothing is sent
        std::vector<Transmission> sends;    // in order of 'due'
    };
    Plan shape(std::vector<uint8_t> reply, Clock::time_point now);

private:
    unsigned dropEvery_ = 0, dropCount_ = 0;
    unsigned corruptEvery_ = 0, corruptCount_ = 0;
    unsigned noise_ = 0;
    std::minstd_rand random_{20240501}; // fixed seed: noise is the same on every run
};

} // namespace vtksim
