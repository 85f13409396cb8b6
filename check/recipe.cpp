#include "check/recipe.h"

#include <charconv>
#include <cmath>
#include <map>

#include "config/ini_text.h"
#include "exchange/version_text.h"

namespace Check {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerText(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

std::optional<int32_t> Integer(std::string_view s) {
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return value;
}

// A decimal with a point or a comma: "1", "0.5", "1,5".
std::optional<double> Decimal(std::string_view s) {
  std::string text(s);
  for (char& c : text)
    if (c == ',') c = '.';
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// "1.02" -> 1 and 2; major and minor 0..255. "1,02" too: the register's form in a
// spreadsheet with a decimal comma.
std::optional<Version> ParseVersion(std::string_view s) {
  const size_t dot = s.find_first_of(".,");
  if (dot == std::string_view::npos) return std::nullopt;
  const auto major = Integer(s.substr(0, dot));
  const auto minor = Integer(s.substr(dot + 1));
  if (!major || !minor || *major < 0 || *major > 255 || *minor < 0 || *minor > 255) return std::nullopt;
  return Version{static_cast<uint8_t>(*major), static_cast<uint8_t>(*minor)};
}

// "Out3" -> 3 for prefix "out".
std::optional<int32_t> Numbered(std::string_view name, std::string_view prefix) {
  const std::string lower = LowerText(name);
  if (lower.rfind(prefix, 0) != 0) return std::nullopt;
  return Integer(std::string_view(lower).substr(prefix.size()));
}

enum class RecipeKey {
  Exchanges,
  MaxErrorPercent,
  ReplyTimeoutMs,
  ProtocolVersion,
  SoftwareVersion,
  Loopback,
  Unknown
};

RecipeKey Which(const std::string& section, const std::string& name) {
  const std::string key = LowerText(name);
  if (section == "check" && key == "exchanges") return RecipeKey::Exchanges;
  if (section == "check" && key == "maxerrorpercent") return RecipeKey::MaxErrorPercent;
  if (section == "check" && key == "replytimeoutms") return RecipeKey::ReplyTimeoutMs;
  if (section == "expect" && key == "protocolversion") return RecipeKey::ProtocolVersion;
  if (section == "expect" && key == "softwareversion") return RecipeKey::SoftwareVersion;
  if (section == "loopback" && Numbered(name, "out")) return RecipeKey::Loopback;
  return RecipeKey::Unknown;
}

// A whole number within [low, high], or the error for key.
std::string WholeInRange(const Module2::IniLine& line, int32_t low, int32_t high, int32_t& out) {
  const auto n = Integer(line.value);
  if (!n) return line.name + ": не число: " + line.value;
  if (*n < low || *n > high)
    return line.name + ": допустимо " + std::to_string(low) + ".." + std::to_string(high) + ", не " + line.value;
  out = *n;
  return {};
}

// Takes the line's value into the recipe; the error without the line's number, or "".
std::string Apply(Recipe& recipe, RecipeKey key, const Module2::IniLine& line) {
  switch (key) {
    case RecipeKey::Exchanges: return WholeInRange(line, 1, 10000, recipe.exchanges);
    case RecipeKey::ReplyTimeoutMs: return WholeInRange(line, 10, 10000, recipe.replyTimeoutMs);
    case RecipeKey::MaxErrorPercent: {
      const auto p = Decimal(line.value);
      if (!p) return line.name + ": не число: " + line.value;
      if (*p > 100) return line.name + ": допустимо 0..100, не " + line.value;
      recipe.maxErrorPercent = *p;
      return {};
    }
    case RecipeKey::ProtocolVersion:
    case RecipeKey::SoftwareVersion: {
      const auto v = ParseVersion(line.value);
      if (!v) return line.name + ": не номер версии: " + line.value;
      (key == RecipeKey::ProtocolVersion ? recipe.protocolVersion : recipe.softwareVersion) = *v;
      return {};
    }
    case RecipeKey::Loopback: {
      const int32_t out = *Numbered(line.name, "out");
      const auto in = Numbered(line.value, "in");
      if (out < 1 || out > 10) return "выход " + line.name + " вне 1..10";
      if (!in) return line.name + ": ожидается In1..In6, не " + line.value;
      if (*in < 1 || *in > 6) return "вход " + line.value + " вне 1..6";
      for (const Wire& w : recipe.loopback)
        if (w.output == out) return "выход " + line.name + " уже подключён";
      recipe.loopback.push_back({out, *in});
      return {};
    }
    case RecipeKey::Unknown: break;
  }
  return "неизвестный ключ " + line.name;
}

}  // namespace

std::string VersionText(Version version) {
  return Modbus::VersionText(version.major, version.minor, [](int32_t n) { return std::to_string(n); });
}

RecipeResult ParseRecipe(std::string_view text) {
  Recipe recipe;
  std::string section;
  std::map<std::string, int32_t> sectionsSeen;  // lower-case name -> its line
  std::map<std::string, int32_t> keysSeen;      // "section/key" -> its line
  for (const Module2::IniLine& line : Module2::IniLines(text)) {
    const std::string where = "строка " + std::to_string(line.number) + ": ";
    auto fail = [&](const std::string& why) { return RecipeResult{std::nullopt, where + why}; };
    using Kind = Module2::IniLine::Kind;
    if (line.kind == Kind::Blank || line.kind == Kind::Comment) continue;
    if (line.kind == Kind::Other) return fail("непонятная строка");
    if (line.kind == Kind::Section) {
      section = LowerText(line.name);
      if (section != "check" && section != "expect" && section != "loopback")
        return fail("неизвестный раздел [" + line.name + "]");
      // A second [Check] would silently win over the first, or be read as one with it.
      const auto [seen, isNew] = sectionsSeen.emplace(section, line.number);
      if (!isNew) return fail("раздел [" + line.name + "] повторяется (строка " + std::to_string(seen->second) + ")");
      continue;
    }
    if (section.empty()) return fail("ключ " + line.name + " вне раздела");
    const RecipeKey key = Which(section, line.name);
    if (key == RecipeKey::Unknown) return fail("неизвестный ключ " + line.name);
    // The INI rules of the programs' own files: ";" and "#" start a comment only at
    // the start of a line, so after a value they would be part of it.
    if (line.value.find_first_of(";#") != std::string::npos)
      return fail(line.name +
                  ": комментарий после значения; \";\" и \"#\" начинают комментарий только в начале строки");
    if (key != RecipeKey::Loopback) {  // an output wired twice is said as such below
      const auto [seen, isNew] = keysSeen.emplace(section + "/" + LowerText(line.name), line.number);
      if (!isNew) return fail("ключ " + line.name + " повторяется (строка " + std::to_string(seen->second) + ")");
    }
    if (const std::string error = Apply(recipe, key, line); !error.empty()) return fail(error);
  }
  return {recipe, {}};
}

}  // namespace Check
