#include "check/recipe.h"

#include <charconv>
#include <cmath>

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

// "1.02" -> 1 and 2; major and minor 0..255.
std::optional<Version> ParseVersion(std::string_view s) {
  const size_t dot = s.find('.');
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

}  // namespace

std::string VersionText(Version version) {
  return Modbus::VersionText(version.major, version.minor, [](int32_t n) { return std::to_string(n); });
}

RecipeResult ParseRecipe(std::string_view text) {
  Recipe recipe;
  std::string section;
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
      continue;
    }
    const std::string key = LowerText(line.name);
    if (section.empty()) return fail("ключ " + line.name + " вне раздела");
    if (section == "check" && key == "exchanges") {
      const auto n = Integer(line.value);
      if (!n) return fail("Exchanges: не число: " + line.value);
      if (*n < 1 || *n > 10000) return fail("Exchanges: допустимо 1..10000, не " + line.value);
      recipe.exchanges = *n;
    } else if (section == "check" && key == "maxerrorpercent") {
      const auto p = Decimal(line.value);
      if (!p) return fail("MaxErrorPercent: не число: " + line.value);
      if (*p > 100) return fail("MaxErrorPercent: допустимо 0..100, не " + line.value);
      recipe.maxErrorPercent = *p;
    } else if (section == "expect" && (key == "protocolversion" || key == "softwareversion")) {
      const auto v = ParseVersion(line.value);
      if (!v) return fail(line.name + ": не номер версии: " + line.value);
      (key == "protocolversion" ? recipe.protocolVersion : recipe.softwareVersion) = *v;
    } else if (section == "loopback" && Numbered(line.name, "out")) {
      const int32_t out = *Numbered(line.name, "out");
      const auto in = Numbered(line.value, "in");
      if (out < 1 || out > 10) return fail("выход " + line.name + " вне 1..10");
      if (!in) return fail(line.name + ": ожидается In1..In6, не " + line.value);
      if (*in < 1 || *in > 6) return fail("вход " + line.value + " вне 1..6");
      for (const Wire& w : recipe.loopback)
        if (w.output == out) return fail("выход " + line.name + " уже подключён");
      recipe.loopback.push_back({out, *in});
    } else {
      return fail("неизвестный ключ " + line.name);
    }
  }
  return {recipe, {}};
}

}  // namespace Check
