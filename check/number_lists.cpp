#include "check/number_lists.h"

namespace Check {

std::string NumberList(int32_t bits, int32_t count) {
  std::string text;
  auto add = [&text](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  int32_t n = 0;
  while (n < count) {
    if ((bits >> n & 1) == 0) {
      ++n;
      continue;
    }
    int32_t end = n;
    while (end + 1 < count && (bits >> (end + 1) & 1) != 0) ++end;
    if (end - n >= 3) {
      add(std::to_string(n + 1) + "–" + std::to_string(end + 1));
    } else {
      for (int32_t k = n; k <= end; ++k) add(std::to_string(k + 1));
    }
    n = end + 1;
  }
  return text;
}

std::string OnList(int32_t bits, int32_t count) {
  const std::string numbers = NumberList(bits, count);
  return numbers.empty() ? "все выкл" : "вкл: " + numbers;
}

}  // namespace Check
