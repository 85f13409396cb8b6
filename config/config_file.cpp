#include "config/config_file.h"

#include <string>

#include "config/ini_file.h"

namespace Module2 {

std::filesystem::path ConfigFilePath(const std::filesystem::path& programDir) {
  // Built from UTF-8 so the Cyrillic name is right on every platform.
  return programDir / std::filesystem::path(u8"тп.ini");
}

std::optional<std::string> MappedPortDevice(const std::filesystem::path& configFile, int32_t n) {
  std::string device = ReadIniValue(configFile, "Ports", "COM" + std::to_string(n), "");
  if (device.empty()) return std::nullopt;
  return device;
}

}  // namespace Module2
