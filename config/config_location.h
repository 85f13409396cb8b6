#pragma once
// Which folder holds the configuration file "тп.ini".
//
// A program run from the folder it was installed to (for the Debian package
// /usr/bin, which its users cannot write) keeps the file in the user's
// configuration folder; a copy run from any other folder keeps it beside itself.
#include <filesystem>

namespace Module2 {

// userConfigDir when programDir is installedBinDir (the same folder, however
// written or reached through links), otherwise programDir. An empty
// installedBinDir or userConfigDir means there is none: programDir.
std::filesystem::path ConfigFolder(const std::filesystem::path& programDir,
                                   const std::filesystem::path& installedBinDir,
                                   const std::filesystem::path& userConfigDir);

}  // namespace Module2
