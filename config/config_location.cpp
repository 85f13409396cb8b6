#include "config/config_location.h"

#include <system_error>

namespace Module2 {
namespace fs = std::filesystem;
namespace {

// The folder with links resolved and "." / ".." / a trailing separator taken
// out, as far as it exists; never throws.
fs::path Normal(const fs::path& dir) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(dir, ec);
  if (ec) p = dir;
  p = p.lexically_normal();
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return p;
}

bool SameFolder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  return Normal(a) == Normal(b);
}

}  // namespace

fs::path ConfigFolder(const fs::path& programDir, const fs::path& installedBinDir, const fs::path& userConfigDir) {
  if (installedBinDir.empty() || userConfigDir.empty()) return programDir;
  return SameFolder(programDir, installedBinDir) ? userConfigDir : programDir;
}

}  // namespace Module2
