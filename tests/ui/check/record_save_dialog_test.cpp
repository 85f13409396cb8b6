// "Сохранить протокол…" on an English system: the programs' own save dialog (Qt's
// texts in Russian, types told by the name alone, so that a file whose read never
// returns cannot freeze the window), opened in a folder that exists.
#include <QDir>
#include <QTemporaryDir>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "config/check_settings.h"
#include "tests/ui/check/check_window_fixture.h"
#include "tests/ui/save_dialog_probe.h"
#include "ui/qt_translations.h"

namespace Tests::Ui {
namespace {

// What the user's folders are like; the expected start is one of them.
enum class Start { LastUsed, Documents, Home, WorkingFolder };

struct FolderCase {
  const char* name;
  bool lastUsed;   // a RecordFolder stored by an earlier save, still there
  bool documents;  // ~/Documents exists
  bool home;       // $HOME exists
  Start start;
};

class RecordSaveDialogTest : public CheckWindowTest, public ::testing::WithParamInterface<FolderCase> {
 protected:
  void TearDown() override {
    QDir::setCurrent(workingBefore_);
    qputenv("HOME", homeBefore_);
    qputenv("XDG_CONFIG_HOME", configBefore_);
    CheckWindowTest::TearDown();
  }
  const QString workingBefore_ = QDir::currentPath();
  const QByteArray homeBefore_ = qgetenv("HOME");
  const QByteArray configBefore_ = qgetenv("XDG_CONFIG_HOME");
};

TEST_P(RecordSaveDialogTest, OpensInAFolderThatExistsAndNeverReadsAFileToNameItsType) {
  const FolderCase& c = GetParam();
  ASSERT_EQ(QLocale::system().language(), QLocale::English);
  ASSERT_TRUE(Gui::InstallQtRussian(*qApp));
  QTemporaryDir root;
  const QString home = root.filePath(QStringLiteral("home"));
  const QString documents = home + QStringLiteral("/Documents");
  const QString last = root.filePath(QStringLiteral("протоколы"));
  const QString working = root.filePath(QStringLiteral("work"));
  ASSERT_TRUE(QDir().mkpath(working));
  if (c.home) {
    ASSERT_TRUE(QDir().mkpath(home));
  }
  if (c.documents) {
    ASSERT_TRUE(QDir().mkpath(documents));
  }
  if (c.lastUsed) {
    ASSERT_TRUE(QDir().mkpath(last));
  }
  qputenv("HOME", home.toUtf8());
  qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
  ASSERT_TRUE(QDir::setCurrent(working));
  // A PNG under a name that says nothing: only a look inside would call it a picture.
  const QString unnamed = working + QStringLiteral("/unnamed");
  WriteFile(ToPath(unnamed), std::string("\x89PNG\r\n\x1A\n", 8) + std::string(32, '\0'));

  Gui::CheckWindow& w = Open();
  if (c.lastUsed) {
    ASSERT_TRUE(Module2::SaveRecordFolder(ConfigFile(), last.toStdString()));
  }
  w.txt_serial->setText("VTK-0042");
  StoppedCheck();

  SaveDialogProbe dialog(unnamed);
  Click(w.cmd_save);

  const QString expected[] = {last, documents, home, working};
  EXPECT_EQ(dialog.folder, QDir(expected[static_cast<int>(c.start)]).absolutePath());
  EXPECT_TRUE(dialog.file.startsWith(QStringLiteral("протокол_VTK-0042_")) &&
              dialog.file.endsWith(QStringLiteral(".pdf")))
      << dialog.file.toStdString();
  EXPECT_EQ(dialog.type, QStringLiteral("Файл"));
  EXPECT_EQ(dialog.buttons, (QStringList{QStringLiteral("Отмена"), QStringLiteral("Сохранить")}));
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordSaveDialogTest,
                         ::testing::Values(FolderCase{"LastUsed", true, true, true, Start::LastUsed},
                                           FolderCase{"Documents", false, true, true, Start::Documents},
                                           FolderCase{"NoDocuments", false, false, true, Start::Home},
                                           FolderCase{"NoHome", false, false, false, Start::WorkingFolder}),
                         [](const auto& info) { return std::string(info.param.name); });

#if !defined(_WIN32)  // a FIFO
// A save that fails says why, as the check's records do: here the name chosen is
// a link to a FIFO, which no record replaces.
TEST_F(CheckWindowTest, AFailedSaveNamesItsReason) {
  Gui::CheckWindow& w = Open();
  StoppedCheck();
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("протокол.pdf"));
  ASSERT_EQ(::mkfifo(dir.filePath(QStringLiteral("fifo")).toUtf8().constData(), 0600), 0);
  std::filesystem::create_symlink(ToPath(dir.filePath(QStringLiteral("fifo"))), ToPath(file));
  SaveDialogProbe dialog(file, file);
  Click(w.cmd_save);
  ASSERT_EQ(boxes.asked.size(), 1u);
  EXPECT_EQ(boxes.asked[0].text, "Не удалось записать файл протокол.pdf: не обычный файл");
}
#endif

}  // namespace
}  // namespace Tests::Ui
