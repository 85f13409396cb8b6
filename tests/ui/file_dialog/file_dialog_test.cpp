// The programs' save dialog speaks Russian throughout, whatever the system's
// locale (run again under LANG=C.UTF-8): its buttons and headings from Qt's
// Russian translation, a file's size and date in Russian too.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "tests/ui/save_dialog_probe.h"
#include "ui/file_dialog.h"
#include "ui/qt_translations.h"

namespace Tests::Ui {
namespace {

TEST(SaveDialog, ShowsSizesDatesAndHeadingsInRussian) {
  ASSERT_TRUE(Gui::InstallQtRussian(*qApp));  // as the programs do at start
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("протокол.pdf"));
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(QByteArray(3 * 1024, 'x'));
  out.close();

  SaveDialogProbe dialog(file);
  EXPECT_TRUE(Gui::AskSaveFileName(nullptr, QStringLiteral("Сохранить"), dir.path(), QStringLiteral("новый.pdf"),
                                   {QStringLiteral("PDF (*.pdf)")}, nullptr)
                  .isEmpty());
  EXPECT_EQ(dialog.buttons, (QStringList{QStringLiteral("Отмена"), QStringLiteral("Сохранить")}));
  EXPECT_EQ(dialog.headings, (QStringList{QStringLiteral("Имя"), QStringLiteral("Размер"), QStringLiteral("Тип"),
                                          QStringLiteral("Дата изменения")}));
  EXPECT_EQ(dialog.size, QStringLiteral("3,0 КБ"));
  // "13.12.2026 20:10": day first, no English month.
  const QString today = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy"));
  EXPECT_TRUE(dialog.date.startsWith(today)) << dialog.date.toStdString();
  EXPECT_FALSE(dialog.date.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << dialog.date.toStdString();
}

}  // namespace
}  // namespace Tests::Ui
