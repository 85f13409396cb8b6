// Fuzz target: the check's recipe reader on any text, directly and as a file.
// Every input ends in a recipe or in one refusal that names a line:
// - a refusal is one line, "строка N: ...", N a line of the text (lines end with
//   LF, CRLF or a lone CR) that is neither blank nor a comment, and it says no more
//   than that line and a sentence: nothing grows beyond the input;
// - a recipe holds values within their documented ranges (exchanges 1..10000, error
//   share 0..100, reply timeout 10..10000 ms, outputs 1..10 each wired once to an
//   input 1..6), and written out in the README's form it reads back the same;
// - the reading does not depend on line endings (LF or CRLF) or on the letter case
//   of names, and the file reader gives what the text gives.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "check/recipe.h"
#include "check/recipe_file.h"
#include "config/text_encoding.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "recipe check failed: %s\n%s\n", what, detail.c_str());
  std::abort();
}

void Expect(bool ok, const char* what, const std::string& detail = {}) {
  if (!ok) Fail(what, detail);
}

// The text's lines, by their own reading: a UTF-8 byte order mark first is not
// part of the first line, and a line ends with LF, CRLF or a lone CR.
std::vector<std::string_view> Lines(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// A line with something on it: not only blanks, and not a comment.
bool HasContent(std::string_view line) {
  const size_t first = line.find_first_not_of(" \t\r\v\f");
  return first != std::string_view::npos && line[first] != ';' && line[first] != '#';
}

// N of "строка N: ...", or 0.
int64_t NamedLine(const std::string& error) {
  const std::string_view prefix = "строка ";
  if (error.rfind(prefix, 0) != 0) return 0;
  int64_t n = 0;
  const char* begin = error.data() + prefix.size();
  const auto [end, ec] = std::from_chars(begin, error.data() + error.size(), n);
  if (ec != std::errc() || end == begin || std::string_view(end, 2) != ": ") return 0;
  return n;
}

void CheckRefusal(std::string_view text, const std::string& error) {
  Expect(!error.empty(), "neither a recipe nor a refusal");
  Expect(error.find_first_of("\r\n") == std::string::npos, "a refusal of more than one line", error);
  const int64_t n = NamedLine(error);
  const auto lines = Lines(text);
  Expect(n >= 1 && n <= static_cast<int64_t>(lines.size()), "a refusal that names no line of the text", error);
  const std::string_view line = lines[static_cast<size_t>(n - 1)];
  Expect(HasContent(line), "a refusal that names a blank or comment line", error);
  // The line's name and value, and one sentence about them.
  Expect(error.size() <= line.size() + 400, "a refusal longer than its line and a sentence", error);
}

void CheckRanges(const Check::Recipe& r) {
  Expect(r.exchanges >= 1 && r.exchanges <= 10000, "exchanges outside 1..10000");
  Expect(std::isfinite(r.maxErrorPercent) && r.maxErrorPercent >= 0 && r.maxErrorPercent <= 100,
         "error share outside 0..100");
  Expect(r.replyTimeoutMs >= 10 && r.replyTimeoutMs <= 10000, "reply timeout outside 10..10000 ms");
  Expect(r.loopback.size() <= 10, "more wires than outputs");
  bool wired[11] = {};
  for (const Check::Wire& w : r.loopback) {
    Expect(w.output >= 1 && w.output <= 10, "a wire from an output outside 1..10");
    Expect(w.input >= 1 && w.input <= 6, "a wire to an input outside 1..6");
    Expect(!wired[w.output], "an output wired twice");
    wired[w.output] = true;
  }
}

bool Same(const Check::Recipe& a, const Check::Recipe& b) {
  if (a.exchanges != b.exchanges || a.maxErrorPercent != b.maxErrorPercent || a.replyTimeoutMs != b.replyTimeoutMs ||
      a.protocolVersion != b.protocolVersion || a.softwareVersion != b.softwareVersion ||
      a.loopback.size() != b.loopback.size())
    return false;
  for (size_t i = 0; i < a.loopback.size(); ++i)
    if (a.loopback[i].output != b.loopback[i].output || a.loopback[i].input != b.loopback[i].input) return false;
  return true;
}

bool Same(const Check::RecipeResult& a, const Check::RecipeResult& b) {
  if (a.recipe.has_value() != b.recipe.has_value()) return false;
  return a.recipe ? Same(*a.recipe, *b.recipe) : a.error == b.error;
}

std::string VersionLine(const char* key, const std::optional<Check::Version>& v) {
  if (!v) return {};
  return std::string(key) + "=" + std::to_string(v->major) + "." + std::to_string(v->minor) + "\n";
}

// The recipe as a technician would write it, every key given.
std::string Written(const Check::Recipe& r) {
  char percent[400];
  const auto [end, ec] = std::to_chars(percent, percent + sizeof percent, r.maxErrorPercent, std::chars_format::fixed);
  Expect(ec == std::errc(), "error share does not print");
  std::string text = "[Check]\nExchanges=" + std::to_string(r.exchanges) +
                     "\nMaxErrorPercent=" + std::string(percent, end) +
                     "\nReplyTimeoutMs=" + std::to_string(r.replyTimeoutMs) + "\n";
  text += "[Expect]\n" + VersionLine("ProtocolVersion", r.protocolVersion) +
          VersionLine("SoftwareVersion", r.softwareVersion);
  if (!r.loopback.empty()) text += "[Loopback]\n";
  for (const Check::Wire& w : r.loopback)
    text += "Out" + std::to_string(w.output) + "=In" + std::to_string(w.input) + "\n";
  return text;
}

std::string WithCrlf(std::string_view text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

const std::filesystem::path& RecipePath() {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("fuzz_recipe_" + std::to_string(std::random_device{}()) + ".ini");
  static const bool removedAtExit = [] {
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove(RecipePath(), ec);
    });
    return true;
  }();
  (void)removedAtExit;
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Check::RecipeResult r = Check::ParseRecipe(text);
  if (r.recipe) {
    Expect(r.error.empty(), "a recipe with a refusal");
    CheckRanges(*r.recipe);
    const std::string written = Written(*r.recipe);
    const Check::RecipeResult again = Check::ParseRecipe(written);
    Expect(again.recipe && Same(*again.recipe, *r.recipe), "the recipe written out reads back otherwise",
           written + again.error);
  } else {
    CheckRefusal(text, r.error);
  }

  if (text.find('\r') == std::string_view::npos)
    Expect(Same(Check::ParseRecipe(WithCrlf(text)), r), "CRLF line ends read otherwise than LF");
  const Check::RecipeResult upper = Check::ParseRecipe(Upper(text));
  Expect(upper.recipe.has_value() == r.recipe.has_value(), "letter case changes whether a recipe is taken");
  if (r.recipe) Expect(Same(*upper.recipe, *r.recipe), "letter case changes the recipe");
  if (!r.recipe) Expect(NamedLine(upper.error) == NamedLine(r.error), "letter case moves the refusal to another line");

  // A file write costs ten parses: an eighth of the inputs, chosen by their content so
  // that a failing one fails again on its own, go through the file reader too.
  if (std::hash<std::string_view>{}(text) % 8 != 0) return 0;
  {
    std::ofstream(RecipePath(), std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<std::streamsize>(size));
  }
  const Check::RecipeResult fromFile = Check::ReadRecipeFile(RecipePath().string());
  if (size > Check::kRecipeFileMax) {
    Expect(!fromFile.recipe && fromFile.error == "файл больше 64 КБ", "a file over 64 KB is read");
  } else {
    // The file reader takes Windows-1251 and UTF-16 files too: it reads the text the
    // bytes spell, as the parser does once they are decoded.
    const Check::RecipeResult decoded = Check::ParseRecipe(Module2::DecodeText(text).utf8);
    Expect(Same(fromFile, decoded), "the file reader gives otherwise than the text", fromFile.error);
  }
  return 0;
}
