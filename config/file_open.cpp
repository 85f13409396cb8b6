#include "config/file_open.h"

#include <string>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace Module2 {

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) {
#if defined(_WIN32)
  const std::string narrow(mode);
  return ::_wfopen(path.c_str(), std::wstring(narrow.begin(), narrow.end()).c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

int SyncFile(std::FILE* file) {
#if defined(_WIN32)
  return ::_commit(::_fileno(file));
#else
  return ::fsync(::fileno(file));
#endif
}

}  // namespace Module2
