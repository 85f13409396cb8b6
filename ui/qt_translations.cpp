/*
 * Tries the program folder, then its translations subfolder, then Qt's own path, and stops at the
 * first that both loads and installs.
 */
#include "ui/qt_translations.h"

#include <QLibraryInfo>
#include <QTranslator>

namespace Gui {

bool InstallQtRussian(QCoreApplication& app) {
  const QString programDir = QCoreApplication::applicationDirPath();
  const QString folders[] = {programDir, programDir + QStringLiteral("/translations"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
  // Parented to the application, which owns it once installed. It is deleted when no folder
  // worked.
  auto* translator = new QTranslator(&app);
  for (const QString& folder : folders) {
    if (translator->load(QStringLiteral("qtbase_ru"), folder) && QCoreApplication::installTranslator(translator))
      return true;
  }
  delete translator;
  return false;
}

}  // namespace Gui
