#include "config/ini_text.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Module2 {
namespace {

constexpr std::string_view kBlanks = " \t\r\v\f";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kDefaultEol = "\r\n";

std::string_view Trim(std::string_view s) {
  const size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const size_t last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

bool ValidSection(std::string_view name) {
  return !name.empty() && !HasLineBreak(name) && name.find(']') == std::string_view::npos;
}

// A key must read back as the same key: no "=", and not looking like a
// comment or a section header.
bool ValidKey(std::string_view name) {
  return !name.empty() && !HasLineBreak(name) && name.find('=') == std::string_view::npos && name.front() != ';' &&
         name.front() != '#' && name.front() != '[';
}

struct Line {
  std::string_view text;  // without its ending
  std::string_view eol;   // "\n", "\r\n" or empty for a last line without one
};

struct Document {
  std::string_view bom;
  std::vector<Line> lines;
};

Document Parse(std::string_view text) {
  Document doc;
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    doc.bom = text.substr(0, kByteOrderMark.size());
    text.remove_prefix(kByteOrderMark.size());
  }
  // A lone CR ends a line as LF and CRLF do: text editors show it as a line
  // break, and so a value never holds a CR, which a write would make a blank.
  while (!text.empty()) {
    const size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos) {
      doc.lines.push_back({text, {}});
      break;
    }
    const size_t eolSize = text.substr(end, 2) == "\r\n" ? 2 : 1;
    doc.lines.push_back({text.substr(0, end), text.substr(end, eolSize)});
    text.remove_prefix(end + eolSize);
  }
  return doc;
}

enum class Kind { Blank, Comment, Section, Key, Other };

struct Entry {
  Kind kind = Kind::Other;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key value, trimmed
};

Entry Classify(std::string_view line) {
  const std::string_view t = Trim(line);
  if (t.empty()) return {Kind::Blank, {}, {}};
  if (t.front() == ';' || t.front() == '#') return {Kind::Comment, {}, {}};
  if (t.front() == '[') {
    const size_t close = t.find(']');
    if (close != std::string_view::npos) return {Kind::Section, Trim(t.substr(1, close - 1)), {}};
  }
  const size_t eq = t.find('=');
  if (eq == std::string_view::npos) return {Kind::Other, {}, {}};
  const std::string_view name = Trim(t.substr(0, eq));
  if (name.empty()) return {Kind::Other, {}, {}};
  return {Kind::Key, name, Trim(t.substr(eq + 1))};
}

// New lines take the text's first LF or CRLF ending; a stray lone CR does not
// set the style.
std::string_view DocumentEol(const Document& doc) {
  for (const Line& line : doc.lines)
    if (line.eol.find('\n') != std::string_view::npos) return line.eol;
  return kDefaultEol;
}

}  // namespace

std::optional<std::string> FindIniValue(std::string_view text, std::string_view section, std::string_view key) {
  section = Trim(section);
  key = Trim(key);
  if (!ValidSection(section) || !ValidKey(key)) return std::nullopt;
  bool inSection = false;
  for (const Line& line : Parse(text).lines) {
    const Entry e = Classify(line.text);
    if (e.kind == Kind::Section) {
      inSection = SameName(e.name, section);
    } else if (e.kind == Kind::Key && inSection && SameName(e.name, key)) {
      return std::string(e.value);
    }
  }
  return std::nullopt;
}

std::optional<std::string> SetIniValue(std::string_view text, std::string_view section, std::string_view key,
                                       const std::optional<std::string>& value) {
  section = Trim(section);
  key = Trim(key);
  if (!ValidSection(section) || !ValidKey(key)) return std::nullopt;

  const Document doc = Parse(text);
  const std::string_view eol = DocumentEol(doc);

  // Where the key stands now, and where a new one would go.
  std::vector<size_t> matches;
  std::optional<size_t> lastOfFirstSection;
  bool inSection = false;
  int sectionsSeen = 0;
  for (size_t i = 0; i < doc.lines.size(); ++i) {
    const Entry e = Classify(doc.lines[i].text);
    if (e.kind == Kind::Section) {
      inSection = SameName(e.name, section);
      if (inSection && ++sectionsSeen == 1) lastOfFirstSection = i;
      continue;
    }
    if (!inSection) continue;
    if (e.kind == Kind::Key && SameName(e.name, key)) matches.push_back(i);
    if (sectionsSeen == 1 && e.kind != Kind::Blank && e.kind != Kind::Comment) lastOfFirstSection = i;
  }

  if (!value && matches.empty()) return std::string(text);

  std::string cleaned;
  if (value) {
    cleaned = *value;
    std::replace(cleaned.begin(), cleaned.end(), '\r', ' ');
    std::replace(cleaned.begin(), cleaned.end(), '\n', ' ');
  }

  std::string out(doc.bom);
  out.reserve(text.size() + key.size() + section.size() + cleaned.size() + 8);
  const auto endLine = [&](std::string_view lineEol) { out += lineEol.empty() ? eol : lineEol; };
  for (size_t i = 0; i < doc.lines.size(); ++i) {
    const Line& line = doc.lines[i];
    const bool isMatch = std::binary_search(matches.begin(), matches.end(), i);
    if (isMatch && !value) continue;
    if (isMatch && i == matches.front()) {
      out += Classify(line.text).name;  // the key as the file spells it
      out += '=';
      out += cleaned;
      out += line.eol;
      continue;
    }
    // A removed line must not join a lone CR before it and an empty LF line
    // after it into one CRLF: that CR becomes a CRLF, keeping the empty line.
    if (line.text.empty() && !line.eol.empty() && line.eol.front() == '\n' && !out.empty() && out.back() == '\r')
      out += '\n';
    out += line.text;
    if (value && matches.empty() && lastOfFirstSection == i) {
      endLine(line.eol);
      out += key;
      out += '=';
      out += cleaned;
      out += eol;
      continue;
    }
    out += line.eol;
  }
  if (value && matches.empty() && !lastOfFirstSection) {
    if (!doc.lines.empty() && doc.lines.back().eol.empty()) out += eol;
    out += '[';
    out += section;
    out += ']';
    out += eol;
    out += key;
    out += '=';
    out += cleaned;
    out += eol;
  }
  return out;
}

std::vector<IniLine> IniLines(std::string_view text) {
  std::vector<IniLine> lines;
  int32_t number = 0;
  for (const Line& line : Parse(text).lines) {
    const Entry e = Classify(line.text);
    IniLine out;
    out.number = ++number;
    out.kind = static_cast<IniLine::Kind>(e.kind);  // the same kinds in the same order
    out.name = std::string(e.name);
    out.value = std::string(e.value);
    lines.push_back(std::move(out));
  }
  return lines;
}

}  // namespace Module2
