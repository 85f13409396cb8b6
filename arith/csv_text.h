#pragma once
// CSV as a Russian spreadsheet opens it without an import dialog: UTF-8 with a
// byte-order mark, ";" between fields, a decimal comma. Shared by every CSV file
// the programs write (the exchange journal, the register of checks).
//
// A text that a spreadsheet would take for a formula (it starts with "=", "+", "-"
// or "@": a serial number "-0042", an operator "=Петров") is written with a tab
// before it inside quotes. LibreOffice and Excel then show it as text, the tab as
// blank space; a leading apostrophe, the other common guard, is hidden by Excel
// but shown by LibreOffice Calc as part of the text.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Math {

// The UTF-8 byte-order mark that starts every CSV file we write.
inline constexpr std::string_view kCsvByteOrderMark = "\xEF\xBB\xBF";

// One text field, quoted (with inner quotes doubled) when it holds ";", a quote, a
// line break or a tab, and guarded when it would read as a formula.
std::string CsvField(std::string_view field);

// Fields quoted and guarded as needed, joined by ";", ended by "\n".
std::string CsvRow(std::span<const std::string> fields);

// A number's text with its decimal point made a comma ("4.6" -> "4,6").
std::string CsvDecimal(std::string_view number);

// A cell of a row whose cells are not all plain text.
struct CsvCell {
  enum class Kind : uint8_t {
    Text,    // guarded when it would read as a formula
    Number,  // written by the program as a number ("-3,5"): never guarded, so it stays a number
    Code,    // digits and points that must stay as written, such as a version "3.10",
             // which a spreadsheet would make the number 3,1 or the date 3 October: always guarded
  };
  std::string text;
  Kind kind = Kind::Text;
};

std::string CsvRow(std::span<const CsvCell> cells);

}  // namespace Math
