#include "config/check_settings.h"

#include <cstddef>

#include "config/ini_file.h"

namespace Module2 {
namespace {

constexpr const char* kSection = "Check record";

// Drops an incomplete UTF-8 sequence at the end, left by the read's byte limit.
std::string WholeCharacters(std::string text) {
  size_t lead = text.size();
  int continuation = 0;
  while (lead > 0 && continuation < 4 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0U) == 0x80U) {
    --lead;
    ++continuation;
  }
  if (lead == 0) return text;
  const auto first = static_cast<unsigned char>(text[lead - 1]);
  const int length = first >= 0xF0U ? 4 : first >= 0xE0U ? 3 : first >= 0xC0U ? 2 : 1;
  if (length > 1 && continuation < length - 1) text.resize(lead - 1);
  return text;
}

std::string Read(const std::filesystem::path& file, const char* key) {
  return WholeCharacters(ReadIniValue(file, kSection, key, ""));
}

}  // namespace

CheckSettings ReadCheckSettings(const std::filesystem::path& configFile) {
  return {Read(configFile, "Operator"), Read(configFile, "Serial"), Read(configFile, "RecordFolder")};
}

bool SaveCheckIdentity(const std::filesystem::path& configFile, const CheckSettings& settings) {
  const bool name = WriteIniValue(configFile, kSection, "Operator", settings.operatorName);
  const bool serial = WriteIniValue(configFile, kSection, "Serial", settings.serialNumber);
  return name && serial;
}

bool SaveRecordFolder(const std::filesystem::path& configFile, const std::string& folder) {
  return WriteIniValue(configFile, kSection, "RecordFolder", folder);
}

}  // namespace Module2
