#pragma once
// What the controller check keeps between runs in the configuration file, in a
// section of its own ("Check"), beside the sections of the port and the address:
// the operator's name, the unit's serial number and the folder of the last record.
#include <filesystem>
#include <string>

namespace Module2 {

struct CheckSettings {
  std::string operatorName;  // UTF-8
  std::string serialNumber;  // UTF-8
  std::string recordFolder;  // UTF-8; empty: the user's documents folder
};

// The values of the file at configFile; empty texts for a missing file, section or
// key. A value cut inside a character (values are read to 254 bytes) loses the
// broken tail.
CheckSettings ReadCheckSettings(const std::filesystem::path& configFile);

// Stores the operator's name and the serial number; false when the file refused.
[[nodiscard]] bool SaveCheckIdentity(const std::filesystem::path& configFile, const CheckSettings& settings);

// Stores the folder of the last record; false when the file refused.
[[nodiscard]] bool SaveRecordFolder(const std::filesystem::path& configFile, const std::string& folder);

}  // namespace Module2
