#pragma once
// The port configuration shared by start-up, the settings dialog and the file.
#include <cstdint>
#include <optional>
#include <string>

namespace Module2 {

inline constexpr int32_t kDefaultReplyTimeoutMs = 30;
inline constexpr int32_t kMinReplyTimeoutMs = 10;
inline constexpr int32_t kMaxReplyTimeoutMs = 10000;

struct PortConfig {
  uint8_t PortNumber = 0;                   // COM port number; 0 before the first read
  std::optional<std::string> PortSettings;  // "9600,n,8,2"; unset until read or chosen
  bool SettingsAccepted = false;            // set by the dialog's OK, cleared by its Cancel
  // How long a reply may take to begin after the request has left ("ReplyTimeoutMs"
  // of "PC config"; a save adds it where the file has no value that reads).
  int32_t ReplyTimeoutMs = kDefaultReplyTimeoutMs;
};

}  // namespace Module2
