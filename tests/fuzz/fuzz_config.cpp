// Fuzz target: any content of the configuration file through ReadConfig,
// SaveConfig and ReadConfig again. Nothing crashes; the save asks nothing; the
// second read asks nothing and gives back the keys as the save wrote them
// ("ReplyTimeoutMs": written as read, or kept as the file held it); the "Ports"
// mapping and every foreign line are kept, in order.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"
#include "config/config_io.h"
#include "config/ini_file.h"
#include "config/text_encoding.h"

namespace {
namespace fs = std::filesystem;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "configuration check failed: %s\n", what);
  std::abort();
}

void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

struct View final : Module2::ConfigView {
  int32_t slaveIndex = 17;
  void ShowStatusNow(const std::string&) override {}
  int32_t SlaveListIndex() const override { return slaveIndex; }
};

// Answers Cancel, so a persistent failure cannot loop; counts the questions.
struct CancellingBoxes final : Module2::MessageBoxes {
  int asked = 0;
  Module2::Answer AskError(Module2::Buttons, const std::string&, const std::string&) override {
    ++asked;
    return Module2::Answer::Cancel;
  }
};

// One folder for the whole run, removed at exit.
const fs::path& Folder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "vtk_fuzz_config_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) Fail("no temporary folder");
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(Folder(), ec);
    });
    return fs::path(pattern);
  }();
  return folder;
}

std::string Take(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Line texts of a file's bytes, split at LF, CRLF and lone CR, without a leading
// byte order mark. UTF-16 is compared decoded; UTF-8 and Windows-1251 as bytes,
// for the encoding of a byte-oriented file is a guess: a Windows-1251 file whose
// only invalid bytes were in a rewritten key reads as UTF-8 next time, with
// every byte of its other lines as it was.
std::vector<std::string> Lines(std::string_view bytes, Module2::TextEncoding encoding) {
  const bool utf16 = encoding == Module2::TextEncoding::Utf16Le || encoding == Module2::TextEncoding::Utf16Be;
  const std::string decoded = utf16 ? Module2::DecodeText(bytes).utf8 : std::string(bytes);
  std::string_view text = decoded;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string> lines;
  while (!text.empty()) {
    const size_t end = text.find_first_of("\r\n");
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + (text.substr(end, 2) == "\r\n" ? 2 : 1));
  }
  return lines;
}

// A line the save may rewrite or remove: any line whose name before "=" is
// one of our keys, wherever it stands (a generous test, so that no
// rightful change counts as a loss).
bool MaybeOurs(std::string_view line) {
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  std::string_view name = line.substr(0, eq);
  const size_t first = name.find_first_not_of(" \t\v\f");
  if (first == std::string_view::npos) return false;
  name = name.substr(first, name.find_last_not_of(" \t\v\f") - first + 1);
  const std::string n = Lower(name);
  return n == "com" || n == "comsettings" || n == "mbslad" || n == "replytimeoutms";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path file = Module2::ConfigFilePath(Folder());
  const std::string original(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(original.data(), static_cast<std::streamsize>(original.size()));
  }
  std::vector<std::optional<std::string>> portsBefore;
  for (int32_t n = 0; n <= 16; ++n) portsBefore.push_back(Module2::MappedPortDevice(file, n));

  View view;
  CancellingBoxes boxes;
  Module2::PortConfig first;
  Module2::ReadConfig(first, Folder(), view, boxes);  // may ask: a bad "COM" is the file's fault

  const std::string timeoutBefore = Module2::ReadIniValue(file, "PC config", "ReplyTimeoutMs", "");
  const int askedBeforeSave = boxes.asked;
  Module2::SaveConfig(first, Folder(), view, boxes);
  Check(boxes.asked == askedBeforeSave, "the save asked Retry/Cancel");

  Module2::PortConfig second;
  Module2::ReadConfig(second, Folder(), view, boxes);
  Check(boxes.asked == askedBeforeSave, "the read after the save asked Retry/Cancel");
  Check(second.PortNumber == first.PortNumber, "COM does not read back as saved");
  Check(second.PortSettings == first.PortSettings.value_or("9600,n,8,2"), "COMSettings does not read back as saved");
  Check(Module2::ReadIniValue(file, "GLN config", "MBSLAD", "") == std::to_string(view.slaveIndex),
        "MBSLAD does not read back as saved");
  const std::string timeoutAfter = Module2::ReadIniValue(file, "PC config", "ReplyTimeoutMs", "");
  const std::string written = std::to_string(first.ReplyTimeoutMs);
  Check(timeoutAfter == written || timeoutAfter == timeoutBefore, "ReplyTimeoutMs neither written nor kept");
  Check(timeoutAfter != written || second.ReplyTimeoutMs == first.ReplyTimeoutMs,
        "ReplyTimeoutMs does not read back as saved");
  Check(second.ReplyTimeoutMs >= 10 && second.ReplyTimeoutMs <= 10000, "ReplyTimeoutMs out of its range");

  for (int32_t n = 0; n <= 16; ++n)
    Check(Module2::MappedPortDevice(file, n) == portsBefore[static_cast<size_t>(n)], "the Ports mapping changed");

  // Every foreign line is still there, in the same order.
  const Module2::TextEncoding encoding = Module2::DecodeText(original).encoding;
  const std::vector<std::string> after = Lines(Take(file), encoding);
  auto at = after.begin();
  for (const std::string& line : Lines(original, encoding)) {
    if (MaybeOurs(line)) continue;
    at = std::find(at, after.end(), line);
    if (at == after.end()) {
      std::fprintf(stderr, "line: \"%s\"\n", line.c_str());
      Fail("a foreign line was lost or moved");
    }
    ++at;
  }
  return 0;
}
