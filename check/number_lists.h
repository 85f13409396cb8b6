#pragma once
// Inputs and outputs as a technician names them: by their numbers, not as a mask.
#include <cstdint>
#include <string>

namespace Check {

// The set bits among the first `count`, numbered from 1: "1, 2, 3", "1, 5–10"
// (a run of four or more as its ends); "" when none is set.
std::string NumberList(int32_t bits, int32_t count);

// "вкл: 1, 2, 3", or "все выкл" when none of the first `count` is set.
std::string OnList(int32_t bits, int32_t count);

}  // namespace Check
