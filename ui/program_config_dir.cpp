/*
 * Gathers three candidate folders (the running program's, the built-in install bin folder and the
 * user's writable config location) and leaves the choice to Module2::ConfigFolder.
 */
#include "ui/program_config_dir.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include "config/config_location.h"

namespace Gui {

std::filesystem::path ProgramConfigDir() {
  const std::filesystem::path programDir(QCoreApplication::applicationDirPath().toStdU16String());
#ifdef VTK_INSTALLED_BIN_DIR
  const std::filesystem::path installedBinDir(u8"" VTK_INSTALLED_BIN_DIR);
#else
  // Empty when no install folder was built in.
  const std::filesystem::path installedBinDir;
#endif
  const std::filesystem::path userDir(
      QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation).toStdU16String());
  return Module2::ConfigFolder(programDir, installedBinDir, userDir);
}

}  // namespace Gui
