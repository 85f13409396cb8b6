#pragma once
// CSV as a Russian spreadsheet opens it without an import dialog: UTF-8 with a
// byte-order mark, ";" between fields, a decimal comma. Shared by every CSV file
// the programs write (the exchange journal, the register of checks).
#include <span>
#include <string>
#include <string_view>

namespace Math {

// The UTF-8 byte-order mark that starts every CSV file we write.
inline constexpr std::string_view kCsvByteOrderMark = "\xEF\xBB\xBF";

// One field, quoted (with inner quotes doubled) when it holds ";", a quote or a
// line break.
std::string CsvField(std::string_view field);

// Fields quoted as needed, joined by ";", ended by "\n".
std::string CsvRow(std::span<const std::string> fields);

// A number's text with its decimal point made a comma ("4.6" -> "4,6").
std::string CsvDecimal(std::string_view number);

}  // namespace Math
