#pragma once
// The port configuration shared by start-up, the settings dialog and the file.
#include <cstdint>
#include <optional>
#include <string>

namespace Module2 {

struct PortConfig {
  uint8_t PortNumber = 0;                   // COM port number; 0 before the first read
  std::optional<std::string> PortSettings;  // "9600,n,8,2"; unset until read or chosen
  bool SettingsAccepted = false;            // set by the dialog's OK, cleared by its Cancel
};

}  // namespace Module2
