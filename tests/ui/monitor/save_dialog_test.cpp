// The journal's save dialog on an English system: Qt's own texts in Russian (the
// programs load Qt's Russian translation at start, as this test does), opened in
// the user's documents, and never reading a file to name its type.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "tests/ui/main_window/window_fixture.h"
#include "tests/ui/save_dialog_probe.h"
#include "ui/monitor/exchange_monitor_test_access.h"
#include "ui/qt_translations.h"

namespace Tests::Ui {
namespace {

TEST_F(WindowTest, TheSaveDialogSpeaksRussianOnAnEnglishSystemAndOpensInTheDocuments) {
  ASSERT_EQ(QLocale::system().language(), QLocale::English);
  ASSERT_TRUE(Gui::InstallQtRussian(*qApp));
  QTemporaryDir home;
  ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Documents")));
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());
  // A PNG under a name that says nothing: only a look inside would call it a picture.
  const QString unnamed = home.filePath(QStringLiteral("Documents/unnamed"));
  WriteFile(ToPath(unnamed), std::string("\x89PNG\r\n\x1A\n", 8) + std::string(32, '\0'));

  Running();
  window->mnu_monitor_Click();
  Gui::ExchangeMonitor& m = *window->Monitor();
  SaveDialogProbe dialog(unnamed);
  QTest::mouseClick(&Gui::ExchangeMonitor::TestAccess::SaveButton(m), Qt::LeftButton);

  EXPECT_EQ(dialog.buttons, (QStringList{QStringLiteral("Отмена"), QStringLiteral("Сохранить")}));
  EXPECT_EQ(dialog.folder, QDir(home.filePath(QStringLiteral("Documents"))).absolutePath());
  EXPECT_EQ(dialog.type, QStringLiteral("Файл"));
}

}  // namespace
}  // namespace Tests::Ui
