#include "config/ini_file.h"

#include <cstdint>

#include <fstream>
#include <iterator>
#include <system_error>

#include "config/file_replace.h"
#include "config/ini_text.h"
#include "config/text_encoding.h"

namespace Module2 {
namespace fs = std::filesystem;
namespace {

enum class FileState { Missing, Unreadable, Read };

struct Loaded {
  FileState state = FileState::Missing;
  std::string bytes;  // as UTF-8
  TextEncoding encoding = TextEncoding::Utf8;
};

Loaded Load(const fs::path& path) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (st.type() == fs::file_type::not_found) return {};
  // Only a regular file is read: a FIFO or device would block or never end.
  if (ec || !fs::is_regular_file(st)) return {FileState::Unreadable, {}};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {FileState::Unreadable, {}};
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return {FileState::Unreadable, {}};
  DecodedText text = DecodeText(bytes);
  return {FileState::Read, std::move(text.utf8), text.encoding};
}

}  // namespace

std::optional<std::string> TryReadIniValue(const fs::path& path, std::string_view section, std::string_view key,
                                           std::string_view defaultValue) {
  std::string value;
  try {
    const Loaded file = Load(path);
    if (file.state == FileState::Unreadable) return std::nullopt;
    std::optional<std::string> found;
    if (file.state == FileState::Read) found = FindIniValue(file.bytes, section, key);
    value = found ? std::move(*found) : std::string(defaultValue);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (value.size() > kIniValueMax) {
    // Blanks left at the end by the cut would not survive a save and a read
    // (the reader trims them), so the cut value ends without them.
    value.resize(kIniValueMax);
    // Nor half a character: a file read as Windows-1251 or UTF-16 holds its text as
    // UTF-8 here, and a cut sequence would be written back as "?".
    size_t start = value.size();
    while (start > 0 && start + 4 > value.size() && (static_cast<uint8_t>(value[start - 1]) & 0xC0) == 0x80) --start;
    if (start > 0) {
      const auto lead = static_cast<uint8_t>(value[start - 1]);
      const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      if (value.size() - (start - 1) < need) value.resize(start - 1);
    }
    value.erase(value.find_last_not_of(" \t\r\v\f") + 1);
  }
  return value;
}

std::string ReadIniValue(const fs::path& path, std::string_view section, std::string_view key,
                         std::string_view defaultValue) {
  std::optional<std::string> value = TryReadIniValue(path, section, key, defaultValue);
  if (value) return std::move(*value);
  return std::string(defaultValue.substr(0, kIniValueMax));
}

bool WriteIniValue(const fs::path& path, std::string_view section, std::string_view key,
                   const std::optional<std::string>& value) {
  std::error_code ec;
  try {
    // Read through a symbolic link; the write goes through it too.
    fs::path target = path;
    if (fs::is_symlink(fs::symlink_status(path, ec))) target = fs::weakly_canonical(path);

    const Loaded old = Load(target);
    if (old.state == FileState::Unreadable) return false;
    const std::optional<std::string> text = SetIniValue(old.bytes, section, key, value);
    if (!text) return false;
    if (*text == old.bytes) return true;  // already as asked (or nothing to remove)
    // Back in the encoding it was read in: another editor keeps reading it.
    return !ReplaceFile(target, EncodeText(*text, old.encoding), {.inPlaceWithoutTemp = true});
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace Module2
