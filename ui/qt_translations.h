#pragma once
// Qt's own texts (file dialogs, line-edit menus, standard buttons) in Russian,
// whatever the system language: the program's own texts are Russian already.
#include <QCoreApplication>

namespace Gui {

// Loads "qtbase_ru.qm" from beside the program (a Windows installation carries it
// there, or in its "translations" folder) or else from Qt's own translations
// folder, and installs it on the application. False when none was found: Qt's
// texts then stay English and nothing else changes.
bool InstallQtRussian(QCoreApplication& app);

}  // namespace Gui
