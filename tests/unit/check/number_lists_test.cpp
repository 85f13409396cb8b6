// Inputs and outputs named by their numbers, as the record shows them.
#include <gtest/gtest.h>

#include <string>

#include "check/number_lists.h"

namespace {

struct ListCase {
  int32_t bits;
  int32_t count;
  const char* onList;
};

class NumberLists : public testing::TestWithParam<ListCase> {};

TEST_P(NumberLists, SetBitsByNumberWithLongRunsByTheirEnds) {
  const ListCase& c = GetParam();
  EXPECT_EQ(Check::OnList(c.bits, c.count), c.onList);
}

INSTANTIATE_TEST_SUITE_P(Check, NumberLists,
                         testing::Values(ListCase{0, 10, "все выкл"}, ListCase{0x001, 10, "вкл: 1"},
                                         ListCase{0x200, 10, "вкл: 10"}, ListCase{0x007, 10, "вкл: 1, 2, 3"},
                                         ListCase{0x00F, 10, "вкл: 1–4"}, ListCase{0x3FF, 10, "вкл: 1–10"},
                                         ListCase{0x2F7, 10, "вкл: 1, 2, 3, 5–8, 10"},
                                         // Bits past the count are not there: six inputs of a register.
                                         ListCase{0xFFC0, 6, "все выкл"}, ListCase{0xFFFF, 6, "вкл: 1–6"}));

}  // namespace
