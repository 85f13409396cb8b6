#pragma once
// Where the configuration lives and the "Ports" mapping of COM numbers to devices.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace Module2 {

inline constexpr const char* kConfigFileName = "тп.ini";  // UTF-8

// programDir / "тп.ini", formed afresh at every call.
std::filesystem::path ConfigFilePath(const std::filesystem::path& programDir);

// The device mapped to COM port n by key "COM<n>" of section "Ports" in the file
// (for example COM5=/dev/ttyUSB0); empty when the file, section or key is missing
// or the value is blank. Read afresh on every call.
std::optional<std::string> MappedPortDevice(const std::filesystem::path& configFile, int32_t n);

}  // namespace Module2
