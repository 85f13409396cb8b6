#include "config/config_io.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "config/config_file.h"
#include "config/ini_file.h"

namespace Module2 {
namespace fs = std::filesystem;
namespace {

constexpr const char* kPcSection = "PC config";
constexpr const char* kGlnSection = "GLN config";
constexpr const char* kReplyTimeoutKey = "ReplyTimeoutMs";
constexpr const char* kDefaultPortNumber = "1";
constexpr const char* kDefaultPortSettings = "9600,n,8,2";

constexpr const char* kErrorTitle = "Ошибка открытия файла ";
const std::string kReadErrorText = std::string("Ошибка открытия файла ") + kConfigFileName + " для чтения\r\n";
const std::string kSaveErrorText = std::string("Ошибка открытия файла ") + kConfigFileName + " для записи";

// The error trap: runs one step until it succeeds (true) or the user cancels
// (false). A step that throws has failed like one that returns false.
template <class Step>
bool RunStep(Step&& step, MessageBoxes& boxes, const std::string& text) {
  for (;;) {
    bool done = false;
    try {
      done = step();
    } catch (const std::exception&) {
      done = false;
    }
    if (done) return true;
    if (boxes.AskError(Buttons::RetryCancel, kErrorTitle, text) != Answer::Retry) return false;
  }
}

// A whole number 0..255 written in decimal digits, blanks around allowed.
std::optional<uint8_t> ParsePortNumber(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  if (text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint32_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint32_t>(c - '0');
    if (n > 255) return std::nullopt;
  }
  return static_cast<uint8_t>(n);
}

// Whole milliseconds within the allowed range, blanks around allowed; nullopt for
// anything else.
std::optional<int32_t> ParseReplyTimeoutMs(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  int64_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9' || n > kMaxReplyTimeoutMs) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < kMinReplyTimeoutMs || n > kMaxReplyTimeoutMs) return std::nullopt;
  return static_cast<int32_t>(n);
}

// Writes the reply timeout in use where the file has none, or one that does not
// read; a value that reads is the user's (perhaps typed in while the program ran)
// and stays as it is.
bool WriteReplyTimeout(const fs::path& file, int32_t timeoutMs) {
  const std::optional<std::string> text = TryReadIniValue(file, kPcSection, kReplyTimeoutKey, "");
  if (!text) return false;
  if (ParseReplyTimeoutMs(*text)) return true;
  return WriteIniValue(file, kPcSection, kReplyTimeoutKey,
                       std::to_string(std::clamp(timeoutMs, kMinReplyTimeoutMs, kMaxReplyTimeoutMs)));
}

}  // namespace

void SaveConfig(const PortConfig& config, const fs::path& programDir, ConfigView& view, MessageBoxes& boxes) {
  view.ShowStatusNow("Сохранение конфигурации");
  const auto cancel = [&view] { view.ShowStatusNow(""); };

  fs::path file;
  if (!RunStep(
          [&] {
            file = ConfigFilePath(programDir);
            return true;
          },
          boxes, kSaveErrorText))
    return cancel();
  if (!RunStep([&] { return WriteIniValue(file, kPcSection, "COM", std::to_string(config.PortNumber)); }, boxes,
               kSaveErrorText))
    return cancel();
  if (!RunStep([&] { return WriteIniValue(file, kPcSection, "COMSettings", config.PortSettings); }, boxes,
               kSaveErrorText))
    return cancel();
  if (!RunStep([&] { return WriteReplyTimeout(file, config.ReplyTimeoutMs); }, boxes, kSaveErrorText)) return cancel();
  if (!RunStep([&] { return WriteIniValue(file, kGlnSection, "MBSLAD", std::to_string(view.SlaveListIndex())); }, boxes,
               kSaveErrorText))
    return cancel();
  view.ShowStatusNow("");
}

void ReadConfig(PortConfig& config, const fs::path& programDir, ConfigView& view, MessageBoxes& boxes) {
  config.PortNumber = 1;

  fs::path file;
  if (!RunStep(
          [&] {
            file = ConfigFilePath(programDir);
            return true;
          },
          boxes, kReadErrorText))
    return;

  bool exists = false;
  const auto testForFile = [&] {
    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    if (st.type() == fs::file_type::not_found) {
      exists = false;
      return true;
    }
    exists = true;
    return !ec;
  };
  if (!RunStep(testForFile, boxes, kReadErrorText)) return;

  if (!exists) {
    SaveConfig(config, programDir, view, boxes);
    view.ShowStatusNow("");
    return;
  }

  view.ShowStatusNow("Чтение конфигурации");
  // A file that is there but cannot be read fails the step rather than
  // passing the defaults off as its content.
  const auto readPortNumber = [&] {
    const std::optional<std::string> text = TryReadIniValue(file, kPcSection, "COM", kDefaultPortNumber);
    const std::optional<uint8_t> n = text ? ParsePortNumber(*text) : std::nullopt;
    if (n) config.PortNumber = *n;
    return n.has_value();
  };
  const auto readPortSettings = [&] {
    std::optional<std::string> text = TryReadIniValue(file, kPcSection, "COMSettings", kDefaultPortSettings);
    if (!text) return false;
    config.PortSettings = std::move(*text);
    return true;
  };
  if (!RunStep(readPortNumber, boxes, kReadErrorText)) return;
  if (!RunStep(readPortSettings, boxes, kReadErrorText)) return;
  // Optional: a file without it, or with a value out of range, gets the default.
  const std::optional<std::string> timeout = TryReadIniValue(file, kPcSection, kReplyTimeoutKey, "");
  config.ReplyTimeoutMs = ParseReplyTimeoutMs(timeout.value_or("")).value_or(kDefaultReplyTimeoutMs);
  view.ShowStatusNow("");
}

}  // namespace Module2
