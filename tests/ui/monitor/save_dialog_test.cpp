// The journal's save dialog on an English system: Qt's own texts in Russian (the
// programs load Qt's Russian translation at start, as this test does), opened in
// the user's documents, and never reading a file to name its type.
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "tests/ui/main_window/window_fixture.h"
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
  QStringList buttons;
  QString folder;
  QString type;
  // Answers the dialog as soon as it is the modal window.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    for (QPushButton* b : dialog->findChild<QDialogButtonBox*>()->findChildren<QPushButton*>())
      buttons << b->text().remove(QLatin1Char('&'));
    folder = dialog->directory().absolutePath();
    type = dialog->iconProvider()->type(QFileInfo(unnamed));
    answer.stop();
    dialog->reject();
  });
  answer.start(0);
  QTest::mouseClick(&Gui::ExchangeMonitor::TestAccess::SaveButton(m), Qt::LeftButton);

  buttons.sort();
  EXPECT_EQ(buttons, (QStringList{QStringLiteral("Отмена"), QStringLiteral("Сохранить")}));
  EXPECT_EQ(folder, QDir(home.filePath(QStringLiteral("Documents"))).absolutePath());
  EXPECT_EQ(type, QStringLiteral("Файл"));
}

}  // namespace
}  // namespace Tests::Ui
