#pragma once
// The INI syntax, on text in memory: find one key, set or remove one key.
// Section and key names match without regard to ASCII letter case; blanks
// around names and values are not part of them. Lines end with LF, CRLF or a
// lone CR, and a UTF-8 byte order mark at the start is allowed. Comment lines (";" or
// "#"), lines without "=", keys before the first section and every foreign
// section and key are kept as they are when a key is set or removed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Module2 {

// The value of the first key named key in a section named section (sections
// of the same name count as one, in file order); nullopt when there is none.
// "key=" yields an empty text. Names that cannot appear in a file (empty, or
// holding a line break, "]" for a section, "=" for a key) are never found.
std::optional<std::string> FindIniValue(std::string_view text, std::string_view section, std::string_view key);

// The text with the key set to value: the first such key is replaced in place
// (keeping its line ending), a missing key is added after the last entry of
// the first such section, a missing section is added at the end. CR and LF
// in value become blanks. An unset value removes every such key. New lines
// take the line ending of the text, CRLF when it has none. nullopt when the
// names cannot be written (see FindIniValue).
std::optional<std::string> SetIniValue(std::string_view text, std::string_view section, std::string_view key,
                                       const std::optional<std::string>& value);

// One line of the text as the rules above read it, for a reader that must
// account for every line (a recipe refusing what it does not know).
struct IniLine {
  enum class Kind : uint8_t { Blank, Comment, Section, Key, Other };
  int32_t number = 0;  // from 1
  Kind kind = Kind::Other;
  std::string name;   // section or key name, trimmed
  std::string value;  // key value, trimmed
};
std::vector<IniLine> IniLines(std::string_view text);

}  // namespace Module2
