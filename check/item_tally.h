#pragma once
// The items of a step judged one by one (inputs, analog points), as they are judged.
#include <cstdint>
#include <string>
#include <vector>

namespace Check {

struct ItemTally {
  int32_t passed = 0;
  int32_t failed = 0;
  std::vector<std::string> skipped;  // "вход 4", "12 мА на выходе 2"
};

}  // namespace Check
