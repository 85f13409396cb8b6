#include "arith/csv_text.h"

#include <algorithm>

namespace Math {
namespace {

std::string Quoted(std::string_view field, bool guard) {
  std::string quoted = guard ? "\"\t" : "\"";
  for (const char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

bool ReadsAsFormula(std::string_view field) {
  return !field.empty() && std::string_view("=+-@").find(field.front()) != std::string_view::npos;
}

std::string Cell(std::string_view text, CsvCell::Kind kind) {
  const bool guard = kind == CsvCell::Kind::Code ? !text.empty() : kind == CsvCell::Kind::Text && ReadsAsFormula(text);
  if (guard || text.find_first_of(";\"\r\n\t") != std::string_view::npos) return Quoted(text, guard);
  return std::string(text);
}

}  // namespace

std::string CsvField(std::string_view field) { return Cell(field, CsvCell::Kind::Text); }

std::string CsvRow(std::span<const std::string> fields) {
  std::string row;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) row += ';';
    row += CsvField(fields[i]);
  }
  row += '\n';
  return row;
}

std::string CsvRow(std::span<const CsvCell> cells) {
  std::string row;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) row += ';';
    row += Cell(cells[i].text, cells[i].kind);
  }
  row += '\n';
  return row;
}

std::string CsvDecimal(std::string_view number) {
  std::string text(number);
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

}  // namespace Math
