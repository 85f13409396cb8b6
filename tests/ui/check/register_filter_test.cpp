// "Журнал проверок" filtered and summed up: the rows a filter lets through, the
// first-pass yield per day (a unit counted on the day of its first check only), the
// steps that fail most; and the view doing it on a register of its own.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "check/check_record.h"
#include "ui/check/check_register_view.h"
#include "ui/check/register_bars.h"
#include "ui/check/register_filter.h"

namespace Tests::Ui {
namespace {

// The register's column headings; the helpers get their column positions from FindColumns over
// this list, so a row is read by heading rather than by a fixed column order.
const QStringList kHeader{"Дата и время", "Станция", "Заводской номер", "Итог", "Связь", "Выходы", "Память"};

// Newest first, as both registers give them.
const std::vector<QStringList> kRows{
    {"2026-12-13 09:30:00", "Линия 1", "SN-3", "Не годен", "Годен", "Не годен", "Годен"},
    {"2026-12-13 09:00:00", "Линия 2", "SN-1", "Годен", "Годен", "Годен", "Годен"},
    {"2026-12-12 17:00:00", "Линия 1", "SN-2", "Проверка неполная, не проверено: Входы", "Годен", "Годен", "Годен"},
    {"2026-12-12 16:00:00", "Линия 2", "SN-1", "Не годен", "Не годен", "Не годен", "Годен"},
    {"2026-12-12 15:00:00", "Линия 2", "", "Проверка прервана", "Годен", "Пропущено", "Пропущено"},
};

// Pointers into kRows, which is never modified after start-up, so they stay valid for every test;
// the order is kept, newest first.
std::vector<const QStringList*> All() {
  std::vector<const QStringList*> rows;
  for (const QStringList& row : kRows) rows.push_back(&row);
  return rows;
}

// name becomes the test-name suffix through the lambda at the end of the instantiation, so each
// name must be unique and made only of letters, digits or underscores; rows must be ascending,
// since the test collects matches in kRows order.
struct FilterCase {
  const char* name;
  Gui::RegisterFilter filter;
  std::vector<int> rows;  // indexes into kRows
};

class RegisterFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(RegisterFilterTest, LetsThroughTheRowsAsked) {
  const Gui::RegisterColumns columns = Gui::FindColumns(kHeader);
  std::vector<int> got;
  for (int i = 0; i < int(kRows.size()); ++i)
    if (Gui::Matches(columns, kRows[size_t(i)], GetParam().filter)) got.push_back(i);
  EXPECT_EQ(got, GetParam().rows);
}

// The filter's fields, in order, are serial part, from-day, to-day, verdict and station part. In
// AllTogether, "SN" drops row 4 (no serial), the single day 12.12 keeps rows 2–4, "Не годен" keeps
// rows 0 and 3, and station part "2" keeps rows 1, 3 and 4, leaving only row 3. Station and serial
// match in any case, the to-day keeps the whole day up to 17:00, and a verdict matches the start
// of a longer one (row 2).
INSTANTIATE_TEST_SUITE_P(
    Cases, RegisterFilterTest,
    ::testing::Values(FilterCase{"None", {{}, {}, {}, {}, {}}, {0, 1, 2, 3, 4}},
                      FilterCase{"SerialPartAnyCase", {"sn-1", {}, {}, {}, {}}, {1, 3}},
                      FilterCase{"Station", {{}, {}, {}, {}, "линия 1"}, {0, 2}},
                      FilterCase{"FromADay", {{}, QDate(2026, 12, 13), {}, {}, {}}, {0, 1}},
                      FilterCase{"UpToADayInclusive", {{}, {}, QDate(2026, 12, 12), {}, {}}, {2, 3, 4}},
                      FilterCase{"FailedOnly", {{}, {}, {}, "Не годен", {}}, {0, 3}},
                      FilterCase{"IncompleteWhateverItLacks", {{}, {}, {}, "Проверка неполная", {}}, {2}},
                      FilterCase{
                          "AllTogether", {"SN", QDate(2026, 12, 12), QDate(2026, 12, 12), "Не годен", "2"}, {3}}),
    [](const auto& info) { return std::string(info.param.name); });

// Read oldest first: row 4 has no serial and is skipped. SN-1 fails on 12.12. SN-2's incomplete
// check counts as passed, giving 2 units and 1 first pass. SN-1 on 13.12 is a repeat, so that day
// has only SN-3, which failed. Days come out in ascending order although the rows are newest
// first.
TEST(RegisterFigures, AUnitCountsOnTheDayOfItsFirstCheckAndFailsItsFirstPassThere) {
  const std::vector<Gui::DayYield> days = Gui::FirstPassYield(Gui::FindColumns(kHeader), All());
  // Asserted, not expected, so the indexing below never runs past the end.
  ASSERT_EQ(days.size(), 2u);
  // 12.12: SN-1 failed first (its pass the next day does not count), SN-2 passed what ran;
  // the check without a serial number is no unit.
  EXPECT_EQ(days[0].day, QDate(2026, 12, 12));
  EXPECT_EQ(days[0].units, 2);
  EXPECT_EQ(days[0].firstPass, 1);
  EXPECT_EQ(days[1].day, QDate(2026, 12, 13));
  EXPECT_EQ(days[1].units, 1);
  EXPECT_EQ(days[1].firstPass, 0);
}

TEST(RegisterFigures, TheStepsThatFailMostComeFirstAndThoseThatNeverFailedNotAtAll) {
  const auto steps = Gui::FailingSteps(Gui::FindColumns(kHeader), All());
  // Only "Не годен" cells count: Выходы fails in rows 0 and 3, Связь in row 3. Память never fails
  // and "Пропущено" is no failure, so neither appears.
  EXPECT_EQ(steps, (std::vector<std::pair<QString, int>>{{"Выходы", 2}, {"Связь", 1}}));
}

// The overall verdict copies the Outputs verdict, the only step that varies, so the record's
// verdict and its failing step always agree.
Check::CheckRecord Record(const char* when, const char* serial, Check::Verdict outputs) {
  Check::CheckRecord r;
  r.header.dateTime = when;
  r.header.serialNumber = serial;
  r.steps = {{Check::StepId::Link, Check::Verdict::Passed, {}, {}}, {Check::StepId::Outputs, outputs, {}, {}}};
  r.overall = outputs;
  return r;
}

// On 12.12, SN-1 fails and SN-2 passes, giving 1 of 2, which is 50 %. The 13.12 check is SN-1's
// second, so there is no new unit and only one yield bar.
TEST(RegisterViewFilters, FilterDoubleClickAndPlotsOnTheFileRegister) {
  QTemporaryDir dir;
  const std::filesystem::path file = std::filesystem::path(dir.path().toStdString()) / "журнал проверок.csv";
  ASSERT_TRUE(Check::AppendToRegister(file, Record("2026-12-12 10:00:00", "SN-1", Check::Verdict::Failed)));
  ASSERT_TRUE(Check::AppendToRegister(file, Record("2026-12-12 11:00:00", "SN-2", Check::Verdict::Passed)));
  ASSERT_TRUE(Check::AppendToRegister(file, Record("2026-12-13 09:00:00", "SN-1", Check::Verdict::Passed)));
  Gui::CheckRegisterView view(file, nullptr);
  EXPECT_FALSE(view.cmb_register_source->isVisibleTo(&view));  // no database configured
  EXPECT_FALSE(view.txt_register_station->isEnabled());        // the file has no station
  EXPECT_EQ(view.grd_register->model()->rowCount(), 3);
  ASSERT_EQ(view.plt_register_yield->Bars().size(), 1u);
  EXPECT_EQ(view.plt_register_yield->Bars()[0].value, "50 % (1 из 2)");
  ASSERT_EQ(view.plt_register_steps->Bars().size(), 1u);
  EXPECT_EQ(view.plt_register_steps->Bars()[0].label, "Выходы");

  // The plots follow the filter: with only passed checks left, no step has failed. Index 0 clears
  // the verdict again, which the two SN-1 rows found below rely on.
  view.cmb_register_verdict->setCurrentText("Годен");
  EXPECT_EQ(view.grd_register->model()->rowCount(), 2);
  EXPECT_TRUE(view.plt_register_steps->Bars().empty());
  view.cmb_register_verdict->setCurrentIndex(0);

  // A row double-clicked: that unit's whole history.
  QTableView* grid = view.grd_register;
  grid->resize(800, 400);
  // The serial column is found from the register's own header row, prefixed with a UTF-8
  // byte-order mark as in the file, instead of a hard-coded position.
  const int serial = Gui::FindColumns(Gui::ParseRegister("\xEF\xBB\xBF" + Check::RegisterHeaderRow()).header).serial;
  // Row 0 is the newest check, SN-1 on 13.12; the double-click copies its serial into the filter,
  // leaving both of SN-1's checks.
  emit grid->doubleClicked(grid->model()->index(0, serial));
  EXPECT_EQ(view.txt_register_serial->text(), "SN-1");
  EXPECT_EQ(grid->model()->rowCount(), 2);

  view.txt_register_serial->clear();
  view.dt_register_from->setDate(QDate(2026, 12, 13));
  EXPECT_EQ(grid->model()->rowCount(), 1);
  // A to-day earlier than the from-day is an empty range, not an error: no rows, and the note says
  // so.
  view.dt_register_to->setDate(QDate(2026, 12, 12));
  EXPECT_EQ(grid->model()->rowCount(), 0);
  EXPECT_EQ(view.lbl_register_note->text(), "Ни одна проверка не подходит под отбор.");
}

}  // namespace
}  // namespace Tests::Ui
