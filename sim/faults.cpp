#include "sim/faults.h"

#include "sim/crc16.h"

#include <algorithm>

namespace vtksim {

namespace {

// True on every nth call since the counter was reset (never when n is 0).
bool everyNth(unsigned n, unsigned& count)
{
    if (n == 0)
        return false;
    if (++count < n)
        return false;
    count = 0;
    return true;
}

} // namespace

void Faults::clear()
{
    silence = false;
    exceptionCode = 0;
    wrongAddress = false;
    wrongFunction = false;
    delayMs = 0;
    splitMs = 0;
    setDropEvery(0);
    setCorruptEvery(0);
    setNoise(0);
}

Faults::Plan Faults::shape(std::vector<uint8_t> reply, Clock::time_point now)
{
    Plan plan;
    if (reply.size() >= 4) {
        // A well-formed reply from the wrong slave or for the wrong function: fresh checksum.
        if (wrongAddress)
            reply[0] = reply[0] >= 247 ? 1 : static_cast<uint8_t>(reply[0] + 1);
        if (wrongFunction)
            reply[1] = static_cast<uint8_t>(reply[1] + 1);
        if (wrongAddress || wrongFunction)
            refreshCrc(reply);
        if (everyNth(corruptEvery_, corruptCount_)) {
            reply[reply.size() - 2] ^= 0xFF;
            reply[reply.size() - 1] ^= 0xFF;
        }
    }
    plan.reply = reply;
    if (everyNth(dropEvery_, dropCount_)) {
        plan.dropped = true;
        return plan;
    }

    auto due = now + std::chrono::milliseconds(delayMs);
    if (noise_ > 0) {
        std::vector<uint8_t> noise(noise_);
        std::generate(noise.begin(), noise.end(), [this] { return static_cast<uint8_t>(random_() & 0xFF); });
        plan.sends.push_back({due, "NOISE", std::move(noise)});
        noise_ = 0;
    }
    if (splitMs > 0 && reply.size() >= 2) {
        const auto half = static_cast<std::ptrdiff_t>(reply.size() / 2);
        Transmission second{due, "TX", {reply.begin() + half, reply.end()}};
        plan.sends.push_back({due, "TX", {reply.begin(), reply.begin() + half}, std::chrono::milliseconds(splitMs),
                              {std::move(second)}});
    } else {
        plan.sends.push_back({due, "TX", std::move(reply)});
    }
    return plan;
}

} // namespace vtksim
