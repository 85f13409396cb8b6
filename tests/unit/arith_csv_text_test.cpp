// The CSV rule every file of ours follows, so a Russian spreadsheet opens it as
// it stands: fields quoted only when they must be, ";" between them, decimal comma.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arith/csv_text.h"

namespace {

TEST(CsvText, QuotesAFieldOnlyWhenItHoldsASeparatorAQuoteALineBreakOrATabOrReadsAsAFormula) {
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
      {"tab\there", "\"tab\there\""},
      // What a spreadsheet would take for a formula gets a tab before it, inside quotes.
      {"=1+2", "\"\t=1+2\""},
      {"+7", "\"\t+7\""},
      {"-0042", "\"\t-0042\""},
      {"@SUM(A1)", "\"\t@SUM(A1)\""},
      {"=HYPERLINK(\"x\";\"y\")", "\"\t=HYPERLINK(\"\"x\"\";\"\"y\"\")\""},
      {"Петров-Водкин", "Петров-Водкин"},  // only the first character counts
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

// In a row of mixed cells the program's own numbers stay numbers, a negative one
// too, and a version stays the text it is ("3.10", not the number 3,1 or a date).
TEST(CsvText, NumbersStayNumbersAndCodesStayText) {
  using Kind = Math::CsvCell::Kind;
  const Math::CsvCell cells[] = {
      {"-1"}, {"-12,5", Kind::Number}, {"3.10", Kind::Code}, {"", Kind::Code}, {"17", Kind::Number}};
  EXPECT_EQ(Math::CsvRow(cells), "\"\t-1\";-12,5;\"\t3.10\";;17\n");
}

}  // namespace
