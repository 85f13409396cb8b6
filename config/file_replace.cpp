#include "config/file_replace.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>

#include "config/file_open.h"

namespace Module2 {
namespace fs = std::filesystem;
namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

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

// Writes, flushes to the disk and closes; the first error wins.
std::error_code WriteAndClose(std::FILE* file, std::string_view bytes) {
  std::error_code error;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) error = LastError();
  if (!error && std::fflush(file) != 0) error = LastError();
  if (!error && SyncFile(file) != 0) error = LastError();
  if (std::fclose(file) != 0 && !error) error = LastError();
  return error;
}

// Opening for append changes nothing but honours a read-only file, which a rename
// over it would not.
std::error_code RefusesWrite(const fs::path& target) {
  std::FILE* probe = OpenFile(target, "ab");
  if (!probe) return LastError();
  std::fclose(probe);
  return {};
}

}  // namespace

std::error_code ReplaceFile(const fs::path& path, std::string_view bytes, ReplaceOptions options) {
  fs::path temp;
  std::error_code ec;
  try {
    fs::path target = path;
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
      target = fs::weakly_canonical(path, ec);
      if (ec) return ec;
    }
    const fs::file_status st = fs::status(target, ec);
    const bool exists = st.type() != fs::file_type::not_found;
    if (exists) {
      if (ec) return ec;
      if (fs::is_directory(st)) return std::make_error_code(std::errc::is_a_directory);
      if (!fs::is_regular_file(st)) return std::make_error_code(std::errc::invalid_argument);
      if (const std::error_code refused = RefusesWrite(target)) return refused;
    }

    temp = TempPathBeside(target);
    std::FILE* out = OpenFile(temp, "wb");
    if (!out) {
      const std::error_code noTemp = LastError();
      temp.clear();
      if (!options.inPlaceWithoutTemp || !exists) return noTemp;
      std::FILE* inPlace = OpenFile(target, "wb");
      if (!inPlace) return LastError();
      return WriteAndClose(inPlace, bytes);
    }
    if (const std::error_code written = WriteAndClose(out, bytes)) {
      fs::remove(temp, ec);
      return written;
    }
    if (exists) fs::permissions(temp, st.permissions(), ec);  // best effort: keep the old file's mode
    fs::rename(temp, target, ec);
    if (ec) {
      const std::error_code renamed = ec;
      fs::remove(temp, ec);
      return renamed;
    }
    return {};
  } catch (const fs::filesystem_error& e) {
    if (!temp.empty()) fs::remove(temp, ec);
    return e.code();
  } catch (const std::exception&) {
    if (!temp.empty()) fs::remove(temp, ec);
    return std::make_error_code(std::errc::not_enough_memory);
  }
}

}  // namespace Module2
