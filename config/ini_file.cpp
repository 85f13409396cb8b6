#include "config/ini_file.h"

#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#include "config/ini_text.h"

namespace Module2 {
namespace fs = std::filesystem;
namespace {

enum class FileState { Missing, Unreadable, Read };

struct Loaded {
  FileState state = FileState::Missing;
  std::string bytes;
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
  return {FileState::Read, std::move(bytes)};
}

// Opening for append changes nothing but honours a read-only file, which a
// rename over it would not.
bool Writable(const fs::path& path) {
  std::ofstream probe(path, std::ios::binary | std::ios::app);
  return probe.is_open();
}

fs::path TempPathBeside(const fs::path& target) {
  std::random_device random;
  const unsigned long tag = (static_cast<unsigned long>(random()) << 16) ^ random();
  fs::path temp = target;
  // Appended piece by piece: GCC 12 at -O3 warns falsely on "." + std::string.
  temp += ".";
  temp += std::to_string(tag);
  temp += ".tmp";
  return temp;
}

// Rewrites the file where it is: truncate, write, flush. Not atomic, so only for
// a folder that takes no new file while the file itself may be written.
bool WriteInPlace(const fs::path& target, const std::string& text) {
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.flush();
  out.close();
  return !out.fail();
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
  if (value.size() > kIniValueMax) value.resize(kIniValueMax);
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
  fs::path temp;
  std::error_code ec;
  try {
    // Write through a symbolic link rather than replace the link itself.
    fs::path target = path;
    if (fs::is_symlink(fs::symlink_status(path, ec))) target = fs::weakly_canonical(path);

    const Loaded old = Load(target);
    if (old.state == FileState::Unreadable) return false;
    const std::optional<std::string> text = SetIniValue(old.bytes, section, key, value);
    if (!text) return false;
    if (*text == old.bytes) return true;  // already as asked (or nothing to remove)
    if (old.state == FileState::Read && !Writable(target)) return false;

    temp = TempPathBeside(target);
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      if (!out) {
        // No temporary file beside it (a read-only folder): a writable file
        // is still rewritten where it is.
        temp.clear();
        return old.state == FileState::Read && WriteInPlace(target, *text);
      }
      out.write(text->data(), static_cast<std::streamsize>(text->size()));
      out.close();
      if (out.fail()) {
        fs::remove(temp, ec);
        return false;
      }
    }
    if (old.state == FileState::Read) {
      const fs::file_status st = fs::status(target, ec);
      if (!ec) fs::permissions(temp, st.permissions(), ec);  // best effort: keep the old file's mode
    }
    fs::rename(temp, target, ec);
    if (ec) {
      fs::remove(temp, ec);
      return false;
    }
    return true;
  } catch (const std::exception&) {
    if (!temp.empty()) fs::remove(temp, ec);
    return false;
  }
}

}  // namespace Module2
