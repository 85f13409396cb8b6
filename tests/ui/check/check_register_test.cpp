// "Журнал проверок": the register of checks read back as the window shows it
// (quoting, line breaks in cells, byte-order mark, limits, any bytes at all), the
// file's troubles said plainly, and the view opened from the check window.
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <random>
#include <string>
#include <vector>

#include "check/check_record.h"
#include "tests/ui/check/check_window_fixture.h"
#include "tests/ui/scaled_fonts.h"
#include "ui/check/check_register_file.h"
#include "ui/check/check_register_view.h"
#include "ui/check/verdict_colour.h"

namespace Tests::Ui {
namespace {

using Strings = std::vector<std::string>;

Strings Std(const QStringList& list) {
  Strings out;
  for (const QString& s : list) out.push_back(s.toStdString());
  return out;
}

struct ParseCase {
  const char* name;
  std::string bytes;
  Strings header;
  std::vector<Strings> rows;  // newest first
};

class ParseRegisterTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseRegisterTest, GivesTheCellsAsWrittenNewestRowFirst) {
  const ParseCase& c = GetParam();
  const Gui::RegisterTable table = Gui::ParseRegister(c.bytes);
  EXPECT_EQ(Std(table.header), c.header);
  std::vector<Strings> rows;
  for (const QStringList& row : table.rows) rows.push_back(Std(row));
  EXPECT_EQ(rows, c.rows);
  EXPECT_FALSE(table.cut);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseRegisterTest,
    ::testing::Values(ParseCase{"ByteOrderMark",
                                "\xEF\xBB\xBF"
                                "Дата;Итог\n1;Годен\n2;Не годен\n",
                                {"Дата", "Итог"},
                                {{"2", "Не годен"}, {"1", "Годен"}}},
                      ParseCase{"NoByteOrderMark", "a;b\n1;2\n", {"a", "b"}, {{"1", "2"}}},
                      ParseCase{"QuotedSeparatorAndDoubledQuotes",
                                "a;b\n\"x;y\";\"ООО \"\"Вектор\"\"\"\n",
                                {"a", "b"},
                                {{"x;y", "ООО \"Вектор\""}}},
                      ParseCase{"LineBreakInQuotes", "a;b\n\"одна\r\nдве\";3\n", {"a", "b"}, {{"одна\r\nдве", "3"}}},
                      ParseCase{"CrLfAndBlankLines", "a;b\r\n\r\n1;2\r\n\n\n", {"a", "b"}, {{"1", "2"}}},
                      ParseCase{"EmptyCells", "a;b;c\n;;\n", {"a", "b", "c"}, {{"", "", ""}}},
                      ParseCase{"RowsOfOtherLengths", "a;b\n1\n1;2;3\n", {"a", "b"}, {{"1", "2", "3"}, {"1"}}},
                      ParseCase{"LastRowWithoutLineEnd", "a\n1\n2", {"a"}, {{"2"}, {"1"}}},
                      ParseCase{
                          "QuoteNeverClosed", "a;b\n1;\"до конца;\nфайла\n", {"a", "b"}, {{"1", "до конца;\nфайла\n"}}},
                      ParseCase{"HeaderOnly",
                                "\xEF\xBB\xBF"
                                "a;b\n",
                                {"a", "b"},
                                {}},
                      ParseCase{"Empty", "", {}, {}}, ParseCase{"OnlyTheByteOrderMark", "\xEF\xBB\xBF", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// What the register's own writer writes comes back cell for cell, notes with ";",
// quotes and a line break included.
TEST(RegisterFileTest, ReadsBackWhatTheRegisterWrites) {
  QTemporaryDir dir;
  const std::filesystem::path file = ToPath(dir.path()) / "r.csv";
  Check::CheckRecord record;
  record.header = {"2026-12-12 14:03:05",
                   "vtk_ravu_test",
                   "1.0",
                   "Иванов; \"старший\"",
                   "VTK-7",
                   "COM3",
                   "9600,n,8,2",
                   5,
                   "",
                   "",
                   ""};
  record.steps = {{Check::StepId::Link, Check::Verdict::Failed, {}, "ошибок 3 из 100;\nсм. \"Связь\""}};
  record.overall = Check::Verdict::Failed;
  ASSERT_TRUE(Check::AppendToRegister(file, record));
  record.header.serialNumber = "VTK-8";
  ASSERT_TRUE(Check::AppendToRegister(file, record));

  Gui::RegisterTable table;
  ASSERT_EQ(Gui::ReadRegister(file, table), Gui::RegisterRead::Ok);
  ASSERT_GE(table.header.size(), 4);
  EXPECT_EQ(table.header[0].toStdString(), "Дата и время");
  EXPECT_EQ(table.header[3].toStdString(), "Заводской номер");
  ASSERT_EQ(table.rows.size(), 2u);
  EXPECT_EQ(table.rows[0][3].toStdString(), "VTK-8");
  EXPECT_EQ(table.rows[1][3].toStdString(), "VTK-7");
  EXPECT_EQ(table.rows[0][2].toStdString(), "Иванов; \"старший\"");
  EXPECT_EQ(table.rows[0].back().toStdString(), "Связь: ошибок 3 из 100;\nсм. \"Связь\"");
  EXPECT_EQ(table.rows[0].size(), table.header.size());
}

TEST(RegisterFileTest, AFileThatCannotBeShownSaysWhy) {
  QTemporaryDir dir;
  const std::filesystem::path folder = ToPath(dir.path());
  Gui::RegisterTable table;
  EXPECT_EQ(Gui::ReadRegister(folder / "нет.csv", table), Gui::RegisterRead::Missing);
  EXPECT_EQ(Gui::ReadRegister(folder, table), Gui::RegisterRead::Unreadable);  // a folder by that name
  QFile big(QString::fromStdU16String((folder / "big.csv").u16string()));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  ASSERT_TRUE(big.resize(static_cast<qint64>(Gui::kRegisterMaxBytes) + 1));  // sparse: no time to write
  big.close();
  EXPECT_EQ(Gui::ReadRegister(folder / "big.csv", table), Gui::RegisterRead::TooLarge);
  EXPECT_TRUE(table.rows.empty());
}

// A register no one would write, within bounds all the same.
TEST(RegisterFileTest, TooManyRowsCellsOrCharactersAreCutAndSaidSo) {
  std::string wide = "a\n";
  for (int i = 0; i < Gui::kRegisterMaxColumns + 10; ++i) wide += "x;";
  Gui::RegisterTable table = Gui::ParseRegister(wide + "\n");
  ASSERT_EQ(table.rows.size(), 1u);
  EXPECT_EQ(table.rows[0].size(), Gui::kRegisterMaxColumns);
  EXPECT_TRUE(table.cut);

  table = Gui::ParseRegister("a\n" + std::string(Gui::kRegisterMaxCellChars * 3, 'z') + "\n");
  ASSERT_EQ(table.rows.size(), 1u);
  EXPECT_EQ(table.rows[0][0].size(), Gui::kRegisterMaxCellChars + 1);
  EXPECT_TRUE(table.rows[0][0].endsWith(QChar(0x2026)));
  EXPECT_TRUE(table.cut);

  std::string tall = "a\n";
  for (size_t i = 1; i <= Gui::kRegisterMaxRows + 5; ++i) tall += std::to_string(i) + "\n";
  table = Gui::ParseRegister(tall);
  ASSERT_EQ(table.rows.size(), Gui::kRegisterMaxRows);
  EXPECT_EQ(table.rows.front()[0].toStdString(), std::to_string(Gui::kRegisterMaxRows + 5));  // the newest kept
  EXPECT_TRUE(table.cut);
}

// Any bytes at all: separators, quotes, line ends and broken UTF-8 in every order.
TEST(RegisterFileTest, AnyBytesGiveATableWithinTheLimits) {
  std::mt19937 random(20261212);
  const std::string alphabet = ";\"\n\r a\xD0\x96\xFF\xEF\xBB\xBF";
  for (int round = 0; round < 3000; ++round) {
    std::string bytes(random() % 300, '\0');
    for (char& b : bytes) b = alphabet[random() % alphabet.size()];
    const Gui::RegisterTable table = Gui::ParseRegister(bytes);
    ASSERT_LE(table.header.size(), Gui::kRegisterMaxColumns) << round;
    for (const QStringList& row : table.rows) {
      ASSERT_FALSE(row.isEmpty()) << round;
      ASSERT_LE(row.size(), Gui::kRegisterMaxColumns) << round;
    }
  }
}

class RegisterViewTest : public CheckWindowTest {
 protected:
  Gui::CheckRegisterView& OpenRegister() {
    Click(Check().cmd_register);
    EXPECT_NE(Check().RegisterView(), nullptr);
    return *Check().RegisterView();
  }
  // The cell under the heading `column`, in `role`.
  QVariant Cell(Gui::CheckRegisterView& view, int row, const char* column, int role = Qt::DisplayRole) {
    const QAbstractItemModel& model = *view.grd_register->model();
    for (int c = 0; c < model.columnCount(); ++c) {
      if (model.headerData(c, Qt::Horizontal).toString() == QString::fromUtf8(column))
        return model.index(row, c).data(role);
    }
    ADD_FAILURE() << "no column " << column;
    return {};
  }
};

TEST_F(RegisterViewTest, BeforeAnyCheckItSaysThereIsNoRegister) {
  Open();
  Gui::CheckRegisterView& view = OpenRegister();
  EXPECT_EQ(view.windowTitle(), "Журнал проверок");
  EXPECT_TRUE(view.isVisible());
  EXPECT_EQ(view.lbl_register_note->text(), "Журнал проверок не найден: проверок ещё не было.");
  EXPECT_FALSE(view.grd_register->isVisible());
}

// The newest check first, its verdict coloured as in the step list; a check that
// ends while the view is open shows up at once.
TEST_F(RegisterViewTest, ShowsTheChecksNewestFirstAndFollowsANewOne) {
  Gui::CheckWindow& w = Open();
  w.txt_serial->setText("A-1");
  StoppedCheck();
  Gui::CheckRegisterView& view = OpenRegister();
  ASSERT_EQ(view.grd_register->model()->rowCount(), 1);
  EXPECT_TRUE(view.grd_register->isVisible());
  EXPECT_FALSE(view.lbl_register_note->isVisible());

  w.txt_serial->setText("B-2");
  StoppedCheck();
  ASSERT_EQ(view.grd_register->model()->rowCount(), 2);
  EXPECT_EQ(Cell(view, 0, "Заводской номер").toString(), "B-2");
  EXPECT_EQ(Cell(view, 1, "Заводской номер").toString(), "A-1");
  EXPECT_EQ(Cell(view, 0, "Итог").toString(), "Проверка прервана");
  EXPECT_EQ(Cell(view, 0, "Связь").toString(), "Пропущено");
  EXPECT_EQ(Cell(view, 0, "Итог", Qt::ForegroundRole).value<QColor>(), Gui::VerdictColour(Check::Verdict::Skipped));
  // Read-only.
  const QAbstractItemModel& model = *view.grd_register->model();
  EXPECT_EQ(view.grd_register->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_FALSE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsEditable));
}

TEST_F(RegisterViewTest, ARegisterWithoutRowsOrUnreadableSaysSo) {
  Gui::CheckWindow& w = Open();
  WriteFile(w.RegisterPath(), "\xEF\xBB\xBF" + Check::RegisterHeaderRow());
  Gui::CheckRegisterView& view = OpenRegister();
  EXPECT_EQ(view.lbl_register_note->text(), "В журнале проверок нет записей.");
  EXPECT_FALSE(view.grd_register->isVisible());

  std::filesystem::remove(w.RegisterPath());
  std::filesystem::create_directory(w.RegisterPath());
  QTest::mouseClick(view.cmd_register_reload, Qt::LeftButton);
  EXPECT_EQ(view.lbl_register_note->text(), "Журнал проверок не удалось прочитать.");
  std::filesystem::remove(w.RegisterPath());
}

// At every screen scale, in a window 1280 pixels wide: every column within the
// table with no horizontal scrolling, each heading's longest word whole, and a
// long note on two lines, cut there, whole under the pointer.
TEST_F(RegisterViewTest, EveryColumnFitsAt1280PixelsAtEveryScale) {
  Gui::CheckWindow& w = Open();
  Check::CheckRecord record;
  record.header = {"2026-12-12 14:03:05",
                   "vtk_ravu_test",
                   "1.0.0",
                   "Константинопольский К. К.",
                   "VTK-000042",
                   "/dev/ttyUSB0",
                   "115200,e,8,1",
                   247,
                   "",
                   "",
                   ""};
  record.protocolVersion = "1.02";
  record.softwareVersion = "3.18";
  const std::string note = "Выход 1: не включился; Выход 2: не включился; Выход 3: не выключился";
  for (const Check::StepId id : Check::kAllSteps) record.steps.push_back({id, Check::Verdict::Failed, {}, note});
  record.overall = Check::Verdict::Failed;
  ASSERT_TRUE(Check::AppendToRegister(w.RegisterPath(), record));
  record.stopped = true;
  ASSERT_TRUE(Check::AppendToRegister(w.RegisterPath(), record));

  AtEveryScale([&](int dpi) {
    Gui::CheckRegisterView& view = OpenRegister();
    view.resize(1280, view.height());
    QCoreApplication::processEvents();
    QTableView& grid = *view.grd_register;
    const int room = grid.viewport()->width();
    EXPECT_EQ(grid.horizontalScrollBar()->maximum(), 0);
    const QFontMetrics metrics = grid.fontMetrics();
    for (int c = 0; c < grid.model()->columnCount(); ++c) {
      const QString heading = grid.model()->headerData(c, Qt::Horizontal).toString();
      SCOPED_TRACE(heading.toStdString());
      EXPECT_LE(grid.columnViewportPosition(c) + grid.columnWidth(c), room);
      // Every word whole at 96 dpi; 1280 pixels at 144 dpi are 853 at
      // 96, at 192 dpi 640, for seventeen columns: a few letters at least.
      int word = metrics.horizontalAdvance(QStringLiteral("Год"));
      if (dpi == 96 && heading != QStringLiteral("Замечания")) {
        QStringList texts{heading};
        for (int r = 0; r < grid.model()->rowCount(); ++r) texts << grid.model()->index(r, c).data().toString();
        for (const QString& text : texts)
          for (const QString& w : text.split(QLatin1Char(' '))) word = std::max(word, metrics.horizontalAdvance(w));
      }
      EXPECT_GE(grid.columnWidth(c), word);
      EXPECT_EQ(grid.model()->index(0, c).data(Qt::ToolTipRole), grid.model()->index(0, c).data());
    }
    EXPECT_GE(grid.rowHeight(0), 2 * metrics.lineSpacing());
    EXPECT_GE(grid.horizontalHeader()->height(), 2 * metrics.lineSpacing());
    const QString notes = Cell(view, 0, "Замечания", Qt::ToolTipRole).toString();
    EXPECT_TRUE(notes.endsWith(QString::fromStdString("Память: " + note))) << notes.size();
    EXPECT_EQ(Cell(view, 0, "Версия ПО").toString(), "3.18");
    view.close();
  });
}

}  // namespace
}  // namespace Tests::Ui
