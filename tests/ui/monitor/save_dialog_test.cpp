// The journal's save dialog on an English system: Qt's own texts in Russian (the
// programs load Qt's Russian translation at start, as this test does), opened in
// the user's documents, and never reading a file to name its type.
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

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

#if !defined(_WIN32)  // a FIFO
// A save that fails says why in its message: here the name chosen is a link to a
// FIFO, which no journal replaces.
TEST_F(WindowTest, AFailedSaveNamesItsReason) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("журнал.txt"));
  ASSERT_EQ(::mkfifo(dir.filePath(QStringLiteral("fifo")).toUtf8().constData(), 0600), 0);
  std::filesystem::create_symlink(ToPath(dir.filePath(QStringLiteral("fifo"))), ToPath(file));
  Running();
  window->mnu_monitor_Click();
  Gui::ExchangeMonitor& m = *window->Monitor();
  SaveDialogProbe dialog(file, file);
  // The warning that follows: its text noted, then closed.
  QString said;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->text().startsWith(QStringLiteral("Не удалось"))) return;
    said = box->text();
    watch.stop();
    box->accept();
  });
  watch.start(0);
  QTest::mouseClick(&Gui::ExchangeMonitor::TestAccess::SaveButton(m), Qt::LeftButton);
  EXPECT_EQ(said, QStringLiteral("Не удалось записать файл %1: не обычный файл").arg(file));
}
#endif

}  // namespace
}  // namespace Tests::Ui
