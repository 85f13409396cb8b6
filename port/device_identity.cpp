#include "port/device_identity.h"

#include <algorithm>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <system_error>
#ifdef __linux__
#include <sys/sysmacros.h>
#endif
#endif

namespace Port {
namespace {

#if defined(__unix__) || defined(__APPLE__)

// Far more than any udev or socat chain; a loop of links ends here.
constexpr int kMaxLinks = 40;

FileStamp StampOf(const struct stat& st) {
#ifdef __APPLE__
  const auto& changed = st.st_ctimespec;
#else
  const auto& changed = st.st_ctim;
#endif
  return FileStamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                   static_cast<int64_t>(changed.tv_sec) * 1'000'000'000 + static_cast<int64_t>(changed.tv_nsec)};
}

bool IsPseudoTerminal([[maybe_unused]] const struct stat& st) {
#ifdef __linux__
  // The device side of Unix 98 pseudo-terminals: majors 136 to 143, in every
  // devpts instance.
  const auto major = static_cast<unsigned>(::major(st.st_rdev));
  return S_ISCHR(st.st_mode) && major >= 136 && major <= 143;
#else
  return false;
#endif
}

#endif

}  // namespace

DeviceIdentity ReadDeviceIdentity([[maybe_unused]] const std::string& name) {
  DeviceIdentity identity;
#if defined(__unix__) || defined(__APPLE__)
  identity.known = true;
  std::filesystem::path path(name);
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return identity;
    if (!S_ISLNK(st.st_mode)) {
      identity.node = StampOf(st);
      identity.pseudoTerminal = IsPseudoTerminal(st);
      return identity;
    }
    identity.links.push_back(StampOf(st));
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    if (ec) return identity;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
#endif
  return identity;
}

bool MayBeTheSameDevice(const DeviceIdentity& opened, const DeviceIdentity& now) {
  if (!opened.known || !now.known) return true;
  if (!now.node) return false;
  const bool linkMadeAnew = std::any_of(now.links.begin(), now.links.end(), [&opened](const FileStamp& link) {
    return std::find(opened.links.begin(), opened.links.end(), link) == opened.links.end();
  });
  if (linkMadeAnew) return true;
  if (now.node == opened.node) return true;  // the very file, never removed
  // A node made anew at an unchanged name: a replugged adapter's, or a
  // pseudo-terminal number handed to a stranger.
  return !now.pseudoTerminal;
}

}  // namespace Port
