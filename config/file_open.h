#pragma once
// C stdio on a path in any script: the narrow fopen takes no Cyrillic name on
// Windows. Both set errno on failure, which the callers report.
#include <cstdio>
#include <filesystem>

namespace Module2 {

// std::fopen of a path, with mode "rb", "wb" or "ab".
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);

// Puts what the system holds of the file on the disk (fsync); 0 or -1 with errno.
int SyncFile(std::FILE* file);

}  // namespace Module2
