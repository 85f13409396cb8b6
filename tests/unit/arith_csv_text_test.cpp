// The CSV rule every file of ours follows, so a Russian spreadsheet opens it as
// it stands: fields quoted only when they must be, ";" between them, decimal comma.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arith/csv_text.h"

namespace {

TEST(CsvText, QuotesAFieldOnlyWhenItHoldsASeparatorAQuoteOrALineBreak) {
  const struct {
    const char* field;
    const char* written;
  } cases[] = {
      {"", ""},
      {"Чтение регистров 200–207", "Чтение регистров 200–207"},
      {"4,6", "4,6"},
      {"входы 1, 3; версия", "\"входы 1, 3; версия\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {"\"", "\"\"\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Math::CsvField(c.field), c.written) << c.field;
}

TEST(CsvText, JoinsARowBySemicolonsAndEndsItWithALineBreak) {
  EXPECT_EQ(Math::CsvRow(std::vector<std::string>{"a", "b;c", "", "4,6"}), "a;\"b;c\";;4,6\n");
  EXPECT_EQ(Math::CsvRow(std::vector<std::string>{}), "\n");
  EXPECT_EQ(Math::kCsvByteOrderMark, "\xEF\xBB\xBF");
}

TEST(CsvText, MakesTheDecimalPointAComma) {
  EXPECT_EQ(Math::CsvDecimal("4.6"), "4,6");
  EXPECT_EQ(Math::CsvDecimal("≤55.3"), "≤55,3");
  EXPECT_EQ(Math::CsvDecimal("12"), "12");
  EXPECT_EQ(Math::CsvDecimal(""), "");
}

}  // namespace
