#pragma once
// Private-profile access to an INI file: read one key, write one key. Each
// call works on the file as it is at that moment; nothing is cached.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Module2 {

// Longest value a read returns; longer values are cut (in bytes).
inline constexpr size_t kIniValueMax = 254;

// The value of key in section of the file at path, or defaultValue when the
// file (or a regular file readable there), the section or the key is missing.
// "key=" reads as an empty text, not as the default.
std::string ReadIniValue(const std::filesystem::path& path, std::string_view section, std::string_view key,
                         std::string_view defaultValue);

// As ReadIniValue, but nullopt when a file exists at path and cannot be read
// (not a regular file, no permission), so that a caller can tell a failed
// read from a missing key.
std::optional<std::string> TryReadIniValue(const std::filesystem::path& path, std::string_view section,
                                           std::string_view key, std::string_view defaultValue);

// Stores value under key in section, creating the file, section or key as
// needed and keeping every other line; an unset value removes the key. The
// new content goes to a temporary file beside the old one, which then
// replaces it in one rename, so a failure leaves the old file whole. Where no
// temporary file can be made (a read-only folder), a writable existing file
// is rewritten in place instead.
// Returns whether the file now holds the value: false when the file cannot
// be read or written (read-only, missing folder, not a regular file).
[[nodiscard]] bool WriteIniValue(const std::filesystem::path& path, std::string_view section, std::string_view key,
                                 const std::optional<std::string>& value);

}  // namespace Module2
