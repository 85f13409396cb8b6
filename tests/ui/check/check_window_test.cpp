// "Проверка контроллера" on the real main window, a fake port and a fake controller
// behind it: the operator's prompts answered by clicking, the verdicts, the record,
// the stop, the controller search, the port and address shown, and the window's fit
// to the screen.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <array>
#include <functional>
#include <set>

#include "check/check_record.h"
#include "config/check_settings.h"
#include "config/ini_file.h"
#include "tests/ui/check/check_window_fixture.h"
#include "tests/ui/scaled_fonts.h"

namespace Tests::Ui {
namespace {

TEST_F(CheckWindowTest, OneWindowFromTheMenuListsTheStepsAndKeepsTheFieldsOfTheLastRun) {
  WriteConfig("[PC config]\nCOM=1\nCOMSettings=9600,n,8,2\n[Check record]\nOperator=Петров\nSerial=N-17\n");
  Make();
  ASSERT_TRUE(window->Load());
  Access::Clock(*window).stop();
  window->mnu_check_Click();
  window->mnu_check_Click();
  EXPECT_EQ(window->findChildren<Gui::CheckWindow*>().size(), 1);
  Gui::CheckWindow& w = Check();
  EXPECT_EQ(w.windowTitle(), "Проверка контроллера");
  EXPECT_FALSE(w.isModal());
  EXPECT_EQ(w.txt_operator->text(), "Петров");
  EXPECT_EQ(w.txt_serial->text(), "N-17");
  EXPECT_EQ(Verdicts(), (std::vector<std::string>{"Связь | ", "Версии | ", "Выходы | ", "Входы | ",
                                                  "Аналоговые выходы | ", "Память | "}));
  EXPECT_TRUE(w.cmd_start->isEnabled());
  EXPECT_FALSE(w.cmd_stop->isEnabled());
  EXPECT_FALSE(w.cmd_save->isEnabled());
  EXPECT_FALSE(w.cmd_print->isEnabled());
  EXPECT_FALSE(w.frm_prompt->isEnabled());

  w.close();  // hidden, not gone: the same window comes back
  window->mnu_check_Click();
  EXPECT_EQ(&Check(), &w);
}

// The whole check with the operator: every input applied and removed but one
// skipped, the analog readings confirmed but one denied and one skipped.
TEST_F(CheckWindowTest, OperatorAnswersGiveTheVerdictsTheRecordAndTheRegisterRow) {
  Gui::CheckWindow& w = Open();
  w.txt_operator->setText("Иванов И. И.");
  w.txt_serial->setText("VTK-0042");
  Click(w.cmd_start);
  EXPECT_FALSE(w.cmd_start->isEnabled());
  EXPECT_TRUE(w.cmd_stop->isEnabled());
  EXPECT_EQ(Module2::ReadCheckSettings(ConfigFile()).operatorName, "Иванов И. И.");
  EXPECT_EQ(Module2::ReadCheckSettings(ConfigFile()).serialNumber, "VTK-0042");

  for (int input = 1; input <= 6; ++input) {
    const QString n = QString::number(input);
    ASSERT_TRUE(UntilPrompt("Подайте сигнал на вход " + n)) << input << " " << Verdicts()[2];
    EXPECT_TRUE(w.frm_prompt->isEnabled());
    EXPECT_FALSE(w.cmd_yes->isVisible());
    EXPECT_EQ(w.lbl_prompt_time->text(), "Осталось 30 с");
    if (input == 4) {
      Click(w.cmd_skip);
      continue;
    }
    controller.SetInput(input - 1, true);
    ASSERT_TRUE(UntilPrompt("Снимите сигнал со входа " + n));
    controller.SetInput(input - 1, false);
  }
  AnswerReadings({w.cmd_yes, w.cmd_yes, w.cmd_no, w.cmd_yes, w.cmd_skip, w.cmd_yes});
  ASSERT_TRUE(UntilIdle());

  EXPECT_EQ(Verdicts(),
            (std::vector<std::string>{"Связь | Годен", "Версии | Годен", "Выходы | Годен", "Входы | Пропущено",
                                      "Аналоговые выходы | Не годен", "Память | Годен"}));
  EXPECT_NE(Values(1).find("1.02"), std::string::npos) << Values(1);
  EXPECT_NE(Values(3).find("пропущен"), std::string::npos) << Values(3);
  EXPECT_NE(Values(4).find("Выход 1, 20 мА: не подтверждено"), std::string::npos) << Values(4);
  EXPECT_EQ(w.lbl_verdict->text(), "Не годен");
  EXPECT_EQ(w.prg_check->value(), w.prg_check->maximum());
  EXPECT_EQ(w.lbl_progress->text(), "Проверка завершена");
  EXPECT_FALSE(w.frm_prompt->isEnabled());
  EXPECT_TRUE(w.cmd_save->isEnabled());
  EXPECT_TRUE(w.cmd_print->isEnabled());
  // The outputs and the analog outputs are left off.
  EXPECT_EQ(controller.registers[2], 0);
  EXPECT_EQ(controller.registers[4], 0);
  EXPECT_EQ(controller.registers[5], 0);

  ASSERT_TRUE(w.Record().has_value());
  EXPECT_EQ(w.Record()->header.operatorName, "Иванов И. И.");
  EXPECT_EQ(w.Record()->header.serialNumber, "VTK-0042");
  EXPECT_EQ(w.Record()->header.program, "vtk_ravu_test");
  EXPECT_EQ(w.Record()->header.port, "COM1");
  EXPECT_EQ(w.Record()->header.address, 1);
  const std::string journal = ReadFile(programDir / std::filesystem::path(u8"журнал проверок.csv"));
  EXPECT_NE(journal.find("VTK-0042"), std::string::npos) << journal;
  EXPECT_NE(journal.find("Не годен"), std::string::npos) << journal;
  EXPECT_TRUE(w.DefaultRecordPath().endsWith(".pdf"));
  EXPECT_TRUE(w.DefaultRecordPath().contains("VTK-0042"));
}

TEST_F(CheckWindowTest, AnInputThatNeverComesFailsAfterThirtySeconds) {
  Gui::CheckWindow& w = Open();
  Click(w.cmd_start);
  ASSERT_TRUE(UntilPrompt("Подайте сигнал на вход 1"));
  const int64_t shown = nowUs;
  ASSERT_TRUE(UntilPrompt("Подайте сигнал на вход 2"));
  EXPECT_GE(nowUs - shown, 30'000'000);
  EXPECT_LE(nowUs - shown, 31'000'000);
  EXPECT_NE(Values(3).find("Вход 1: сигнал не появился за 30 с"), std::string::npos) << Values(3);
  for (int input = 2; input <= 6; ++input) {
    ASSERT_TRUE(UntilPrompt(QStringLiteral("Подайте сигнал на вход %1").arg(input)));
    Click(w.cmd_skip);
  }
  AnswerReadings({w.cmd_yes, w.cmd_yes, w.cmd_yes, w.cmd_yes, w.cmd_yes, w.cmd_yes});
  ASSERT_TRUE(UntilIdle());
  EXPECT_EQ(Verdicts()[3], "Входы | Не годен");
  EXPECT_EQ(w.lbl_verdict->text(), "Не годен");
}

// While a check runs the window waits for replies as its recipe says (100 ms unless
// it names another), and the menu bar says so; after it, the window's own again.
TEST_F(CheckWindowTest, TheMenuBarShowsTheRecipesReplyTimeoutWhileACheckRuns) {
  Gui::CheckWindow& w = Open();
  const QAction* shown = Access::Control<QAction>(*window, "mnu_reply_timeout");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->text(), "Тайм-аут: 30 мс");
  Click(w.cmd_start);
  Tick();
  EXPECT_EQ(shown->text(), "Тайм-аут: 100 мс");
  EXPECT_EQ(Access::Exchange(*window).Pace.replyTimeoutUs, 100'000);
  Click(w.cmd_stop);
  ASSERT_TRUE(UntilIdle());
  Tick();
  EXPECT_EQ(shown->text(), "Тайм-аут: 30 мс");
}

// Stopped at a prompt: the rest is skipped, the outputs go off, the stored address
// is untouched, and the exchange goes on as before.
TEST_F(CheckWindowTest, StopAtAPromptSkipsTheRestAndSwitchesTheOutputsOff) {
  Gui::CheckWindow& w = Open();
  Click(w.cmd_start);
  ASSERT_TRUE(UntilPrompt("Подайте сигнал на вход 1"));
  controller.registers[2] = 0x3FF;  // as if the outputs step had left them on
  const size_t before = port.written.size();
  Click(w.cmd_stop);
  EXPECT_EQ(w.lbl_prompt->text(), "");
  ASSERT_TRUE(UntilIdle());
  EXPECT_EQ(Verdicts(),
            (std::vector<std::string>{"Связь | Годен", "Версии | Годен", "Выходы | Годен", "Входы | Пропущено",
                                      "Аналоговые выходы | Пропущено", "Память | Пропущено"}));
  EXPECT_EQ(w.lbl_verdict->text(), "Проверка прервана");
  EXPECT_EQ(w.lbl_progress->text(), "Проверка прервана");
  // Three steps of six were done: the bar says so, not that the check is complete.
  EXPECT_EQ(w.prg_check->value(), w.prg_check->maximum() / 2);
  EXPECT_EQ(controller.registers[2], 0);
  EXPECT_EQ(controller.memory[10], 1);
  // After the outputs-off write, only the idle exchange: poll and transaction number.
  std::vector<std::string> after;
  Tick();
  Tick();
  for (size_t i = before; i < port.written.size(); ++i) after.push_back(Fakes::ToHex(port.written[i]));
  const auto off = std::find(after.begin(), after.end(), Crc("01 10 00 CA 00 01 02 00 00"));
  ASSERT_NE(off, after.end());
  for (auto it = off + 1; it != after.end(); ++it)
    EXPECT_TRUE(*it == Crc("01 03 00 C8 00 08") || it->starts_with("01 06 00 CB")) << *it;
}

struct SearchCase {
  const char* name;
  std::string controllerSettings;
  bool allSpeeds;
  std::deque<Module2::Answer> answers;
  int selected;                // cmb_slad afterwards
  const char* note;            // the progress line at the end
  const char* storedSettings;  // COMSettings in the file afterwards
  bool asked;
  const char* line;  // the port and address shown afterwards
};

class SearchTest : public CheckWindowTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchTest, FindsTheAddressAndStoresANewSpeedOnlyWhenTheUserAgrees) {
  const SearchCase& c = GetParam();
  Gui::CheckWindow& w = Open();
  controller.address = 37;
  controller.settings = c.controllerSettings;
  boxes.answers = c.answers;
  w.chk_all_speeds->setChecked(c.allSpeeds);
  Click(w.cmd_search);
  EXPECT_TRUE(w.Busy());
  EXPECT_FALSE(w.cmd_start->isEnabled());
  bool progressSeen = false;
  ASSERT_TRUE(RunUntil([&] {
    progressSeen = progressSeen || w.lbl_progress->text().startsWith("Адрес 20 из 127");
    return !w.Busy();
  }));
  QApplication::processEvents();  // the question comes after the tick
  EXPECT_TRUE(progressSeen);
  EXPECT_EQ(Find<QComboBox>("cmb_slad")->currentIndex(), c.selected);
  EXPECT_EQ(w.lbl_progress->text().toStdString(), c.note);
  EXPECT_EQ(Module2::ReadIniValue(ConfigFile(), "PC config", "COMSettings", ""), c.storedSettings);
  EXPECT_EQ(!boxes.asked.empty(), c.asked);
  if (c.asked) {
    EXPECT_EQ(boxes.asked[0].title, "Поиск контроллера");
  }
  EXPECT_EQ(w.lbl_line->text().toStdString(), c.line);
}

INSTANTIATE_TEST_SUITE_P(Cases, SearchTest,
                         ::testing::Values(SearchCase{"SameSpeed",
                                                      "9600,n,8,2",
                                                      false,
                                                      {},
                                                      37,
                                                      "Контроллер найден: адрес 37, 9600,n,8,2",
                                                      "9600,n,8,2",
                                                      false,
                                                      "Порт COM1 (9600,n,8,2), адрес 37"},
                                           SearchCase{"OtherSpeedNotSearched",
                                                      "19200,n,8,2",
                                                      false,
                                                      {},
                                                      1,
                                                      "Контроллер не найден",
                                                      "9600,n,8,2",
                                                      false,
                                                      "Порт COM1 (9600,n,8,2), адрес 1"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A controller found at another speed: the port stays there, and the speed is
// stored only when the user agrees.
INSTANTIATE_TEST_SUITE_P(OtherSpeeds, SearchTest,
                         ::testing::Values(SearchCase{"Stored",
                                                      "19200,n,8,2",
                                                      true,
                                                      {Module2::Answer::Yes},
                                                      37,
                                                      "Контроллер найден: адрес 37, 19200,n,8,2",
                                                      "19200,n,8,2",
                                                      true,
                                                      "Порт COM1 (19200,n,8,2), адрес 37"},
                                           SearchCase{"Declined",
                                                      "19200,n,8,2",
                                                      true,
                                                      {Module2::Answer::No},
                                                      37,
                                                      "Контроллер найден: адрес 37, 19200,n,8,2",
                                                      "9600,n,8,2",
                                                      true,
                                                      "Порт COM1 (19200,n,8,2), адрес 37"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CheckWindowTest, ASearchCancelledLeavesTheAddressAndThePort) {
  Gui::CheckWindow& w = Open();
  controller.address = 90;
  Click(w.cmd_search);
  ASSERT_TRUE(RunUntil([&] { return w.lbl_progress->text().startsWith("Адрес 10 из 127"); }));
  Click(w.cmd_stop);
  EXPECT_FALSE(w.Busy());
  EXPECT_EQ(w.lbl_progress->text(), "Поиск отменён");
  EXPECT_EQ(Find<QComboBox>("cmb_slad")->currentIndex(), 1);
  EXPECT_EQ(port.settings, "9600,n,8,2");
  EXPECT_TRUE(w.cmd_start->isEnabled());
}

// The reduced program has no analog outputs: that step is neither asked nor shown,
// and the bar counts the steps it shows.
TEST_F(CheckWindowTest, TheReducedProgramShowsNoAnalogStep) {
  Gui::CheckWindow& w = Open(false);
  EXPECT_EQ(Verdicts(), (std::vector<std::string>{"Связь | ", "Версии | ", "Выходы | ", "Входы | ", "Память | "}));
  Click(w.cmd_start);
  for (int input = 1; input <= 6; ++input) {
    ASSERT_TRUE(UntilPrompt(QStringLiteral("Подайте сигнал на вход %1").arg(input)));
    EXPECT_EQ(w.lbl_progress->text(), "Шаг 4 из 5: Входы");
    Click(w.cmd_skip);
  }
  ASSERT_TRUE(RunUntil([&] { return w.lbl_progress->text() == "Шаг 5 из 5: Память"; }));
  ASSERT_TRUE(UntilIdle());
  EXPECT_EQ(Verdicts(), (std::vector<std::string>{"Связь | Годен", "Версии | Годен", "Выходы | Годен",
                                                  "Входы | Пропущено", "Память | Годен"}));
  EXPECT_EQ(w.prg_check->value(), w.prg_check->maximum());
  EXPECT_EQ(w.Record()->header.program, "vtk_io_test");
}

// The link step's hundred exchanges move the bar, each one a little, and the line
// beside it counts them.
TEST_F(CheckWindowTest, TheBarMovesWithTheLinkStepsExchanges) {
  Gui::CheckWindow& w = Open();
  Click(w.cmd_start);
  std::vector<int> values;
  bool counted = false;
  ASSERT_TRUE(RunUntil([&] {
    values.push_back(w.prg_check->value());
    counted = counted || w.lbl_progress->text() == "Шаг 1 из 6: Связь, обмен 50 из 100";
    return w.State().steps[0].verdict == Check::Verdict::Passed;
  }));
  EXPECT_TRUE(counted);
  EXPECT_TRUE(std::ranges::is_sorted(values));
  EXPECT_GE(std::set<int>(values.begin(), values.end()).size(), 100u);
  EXPECT_EQ(values.back(), w.prg_check->maximum() / 6);
}

// The prompt counts down on the window's clock in whole seconds, rounded up: 30
// when it appears, 1 in its last second, never 0 while time is left.
TEST_F(CheckWindowTest, ThePromptCountsDownFromThirtyToOne) {
  Gui::CheckWindow& w = Open();
  Click(w.cmd_start);
  ASSERT_TRUE(UntilPrompt("Подайте сигнал на вход 1"));
  std::vector<std::string> shown;
  ASSERT_TRUE(RunUntil([&] {
    const std::string text = w.lbl_prompt_time->text().toStdString();
    if (w.lbl_prompt->text() == "Подайте сигнал на вход 1" && (shown.empty() || shown.back() != text))
      shown.push_back(text);
    return w.lbl_prompt->text() == "Подайте сигнал на вход 2";
  }));
  std::vector<std::string> expected;
  for (int s = 30; s >= 1; --s) expected.push_back("Осталось " + std::to_string(s) + " с");
  EXPECT_EQ(shown, expected);

  // The edges of a second, on a clock finer than the tick.
  const int64_t deadlineUs = w.State().prompt->deadlineMs * 1000;
  const struct {
    int64_t leftUs;
    const char* text;
  } edges[] = {{30'000'000, "Осталось 30 с"}, {29'000'001, "Осталось 30 с"}, {29'000'000, "Осталось 29 с"},
               {1'000'001, "Осталось 2 с"},   {1'000'000, "Осталось 1 с"},   {1, "Осталось 1 с"}};
  for (const auto& edge : edges) {
    nowUs = deadlineUs - edge.leftUs;
    w.Refresh();
    EXPECT_EQ(w.lbl_prompt_time->text().toStdString(), edge.text) << edge.leftUs;
  }
}

// The port, its settings and the address the check will use, following the main window.
TEST_F(CheckWindowTest, ShowsThePortAndTheAddressItWillUse) {
  Gui::CheckWindow& w = Open();
  EXPECT_EQ(w.lbl_line->text(), "Порт COM1 (9600,n,8,2), адрес 1");
  Find<QComboBox>("cmb_slad")->setCurrentIndex(17);
  EXPECT_TRUE(WaitUntil([&] { return w.lbl_line->text() == "Порт COM1 (9600,n,8,2), адрес 17"; }))
      << w.lbl_line->text().toStdString();
}

// One reply with a bad checksum to the read of output 9: the window's check asks
// again, "Выходы" passes, and the step's values name the retry.
TEST_F(CheckWindowTest, AGarbledReadOfOutput9IsAskedAgainAndTheOutputsPass) {
  Gui::CheckWindow& w = Open();
  int garbled = 0;
  controller.corrupt = [&](const std::vector<uint8_t>& f) {
    const bool read9 = f[1] == 3 && f[3] == 0xCA && controller.registers[2] == 1 << 8;
    if (!read9 || garbled > 0) return false;
    ++garbled;
    return true;
  };
  Click(w.cmd_start);
  ASSERT_TRUE(RunUntil([&] { return Verdicts().at(2) != "Выходы | " && Verdicts().at(2) != "Выходы | Идёт"; }));
  EXPECT_EQ(garbled, 1);
  EXPECT_EQ(Verdicts().at(2), "Выходы | Годен") << Values(2);
  EXPECT_NE(Values(2).find("Сбои связи, запрос повторён: проверка выхода 9: ошибка КС"), std::string::npos)
      << Values(2);
  Click(w.cmd_stop);
  ASSERT_TRUE(UntilIdle());
}

// The broadcast address is never answered: a check of it is not begun.
TEST_F(CheckWindowTest, TheBroadcastAddressIsNotChecked) {
  Gui::CheckWindow& w = Open();
  Find<QComboBox>("cmb_slad")->setCurrentIndex(0);
  ASSERT_TRUE(WaitUntil([&] { return w.lbl_line->text() == "Порт COM1 (9600,n,8,2), адрес 0"; }));
  const size_t frames = port.written.size();
  Click(w.cmd_start);
  EXPECT_FALSE(w.Busy());
  EXPECT_EQ(w.lbl_progress->text().toStdString(),
            "Проверка не начата: адрес 0 широковещательный, на него контроллер не отвечает");
  Tick();
  for (size_t i = frames; i < port.written.size(); ++i) {
    EXPECT_NE(port.written[i][1], 0x10) << "the check wrote to the outputs";
  }
}

// The port goes away while output 5 is on: the switching off never goes out, and
// the window says which output may still be on at the controller.
TEST_F(CheckWindowTest, AVanishedPortNamesTheOutputThatMayStillBeOn) {
  Gui::CheckWindow& w = Open();
  Click(w.cmd_start);
  const std::string output5 = "01 10 00 CA 00 01 02 00 10";
  ASSERT_TRUE(
      RunUntil([&] { return !port.written.empty() && Fakes::ToHex(port.written.back()).starts_with(output5); }));
  Tick();  // acknowledged
  port.Vanish();
  port.failOpen = Modbus::PortResult::NotAvailable;  // and stays away
  Click(w.cmd_stop);
  ASSERT_TRUE(UntilIdle());
  EXPECT_EQ(w.lbl_progress->text().toStdString(),
            "Проверка прервана; последней командой включён выход 5: в контроллере он может остаться включённым");
}

struct RefusalCase {
  const char* name;
  Modbus::PortResult failure;
  bool search;
  const char* note;
};

class PortRefusalTest : public CheckWindowTest, public ::testing::WithParamInterface<RefusalCase> {};

// A port that does not open: nothing starts, the line says why, and the same
// button works once the port can be opened.
TEST_P(PortRefusalTest, SaysWhyNothingStartsAndStartsOnceThePortOpens) {
  const RefusalCase& c = GetParam();
  Gui::CheckWindow& w = Open();
  QPushButton* button = c.search ? w.cmd_search : w.cmd_start;
  port.open = false;
  port.failOpen = c.failure;
  Click(button);
  EXPECT_FALSE(w.Busy());
  EXPECT_EQ(w.lbl_progress->text().toStdString(), c.note);
  EXPECT_TRUE(button->isEnabled());
  port.failOpen = Modbus::PortResult::Ok;
  Click(button);
  EXPECT_TRUE(port.open);
  EXPECT_TRUE(w.Busy());
}

INSTANTIATE_TEST_SUITE_P(Cases, PortRefusalTest,
                         ::testing::Values(RefusalCase{"CheckPortInUse", Modbus::PortResult::PortInUse, false,
                                                       "Проверка не начата: порт COM1 занят"},
                                           RefusalCase{"CheckNotAvailable", Modbus::PortResult::NotAvailable, false,
                                                       "Проверка не начата: порт COM1 не открывается"},
                                           RefusalCase{
                                               "CheckSettingsRejected", Modbus::PortResult::SettingsRejected, false,
                                               "Проверка не начата: порт COM1 не принимает настройки 9600,n,8,2"},
                                           RefusalCase{"SearchPortInUse", Modbus::PortResult::PortInUse, true,
                                                       "Поиск не начат: порт COM1 занят"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct UnitCase {
  const char* name;
  uint8_t address;  // where the search finds the controller
  const char* settings;
  bool sameUnit;
};

class FoundUnitTest : public CheckWindowTest, public ::testing::WithParamInterface<UnitCase> {};

// A search that finds a unit at another address or speed than the one checked:
// that unit has no verdict yet, and the record on show is not its record.
TEST_P(FoundUnitTest, AnotherUnitFoundClearsTheResultsOfTheOneChecked) {
  const UnitCase& c = GetParam();
  Gui::CheckWindow& w = Open();
  StoppedCheck();
  controller.address = c.address;
  controller.settings = c.settings;
  boxes.answers = {Module2::Answer::No};
  w.chk_all_speeds->setChecked(true);
  Click(w.cmd_search);
  ASSERT_TRUE(RunUntil([&] { return !w.Busy(); }));
  QApplication::processEvents();
  ASSERT_TRUE(w.lbl_progress->text().startsWith("Контроллер найден")) << w.lbl_progress->text().toStdString();
  EXPECT_EQ(w.Record().has_value(), c.sameUnit);
  EXPECT_EQ(w.cmd_save->isEnabled(), c.sameUnit);
  EXPECT_EQ(w.cmd_print->isEnabled(), c.sameUnit);
  EXPECT_EQ(w.lbl_verdict->text(), c.sameUnit ? "Проверка прервана" : "");
  if (!c.sameUnit) {
    EXPECT_EQ(Verdicts(), (std::vector<std::string>{"Связь | ", "Версии | ", "Выходы | ", "Входы | ",
                                                    "Аналоговые выходы | ", "Память | "}));
    EXPECT_EQ(w.prg_check->value(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FoundUnitTest,
                         ::testing::Values(UnitCase{"SameUnit", 1, "9600,n,8,2", true},
                                           UnitCase{"OtherAddress", 37, "9600,n,8,2", false},
                                           UnitCase{"OtherSpeed", 1, "19200,n,8,2", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A whole check of a good unit, every input and reading confirmed: its record from
// the window is one page, as pdfinfo counts it.
TEST_F(CheckWindowTest, TheRecordOfAWholeCheckIsOnePage) {
  Gui::CheckWindow& w = Open();
  Click(w.cmd_start);
  for (int input = 1; input <= 6; ++input) {
    ASSERT_TRUE(UntilPrompt(QStringLiteral("Подайте сигнал на вход %1").arg(input)));
    controller.SetInput(input - 1, true);
    ASSERT_TRUE(UntilPrompt(QStringLiteral("Снимите сигнал со входа %1").arg(input)));
    controller.SetInput(input - 1, false);
  }
  AnswerReadings({w.cmd_yes, w.cmd_yes, w.cmd_yes, w.cmd_yes, w.cmd_yes, w.cmd_yes});
  ASSERT_TRUE(UntilIdle());
  ASSERT_EQ(w.lbl_verdict->text(), "Годен");
  const QString file = QString::fromStdU16String((programDir / "протокол.pdf").u16string());
  ASSERT_TRUE(w.SaveRecord(file));
  QProcess info;
  info.start(QStringLiteral("pdfinfo"), {file});
  ASSERT_TRUE(info.waitForFinished(-1)) << "pdfinfo (poppler-utils) did not run";
  EXPECT_TRUE(
      QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
}

// A check reads the replies' arrival stamps (the link step's delays): the port is
// told to keep them while it runs, and no longer once it has ended.
TEST_F(CheckWindowTest, ArrivalStampsAreWantedWhileACheckRuns) {
  Gui::CheckWindow& w = Open();
  Tick();
  EXPECT_FALSE(port.stampsWanted);
  Click(w.cmd_start);
  Tick();
  EXPECT_TRUE(port.stampsWanted);
  Click(w.cmd_stop);
  ASSERT_TRUE(UntilIdle());
  Tick();
  EXPECT_FALSE(port.stampsWanted);
}

// The window scaled as at 96 to 192 dpi (its fonts grown on the offscreen screen,
// which is small for the larger ones): within the screen's free area, and every
// button and line whole, idle and with the operator's prompt on show.
TEST_F(CheckWindowTest, FitsTheScreenWithEveryButtonWholeAtEveryScale) {
  AtEveryScale([this](int) {
    Gui::CheckWindow& w = Open();
    const auto whole = [&w](std::initializer_list<QWidget*> widgets) {
      QCoreApplication::processEvents();
      EXPECT_TRUE(w.screen()->availableGeometry().contains(w.frameGeometry())) << w.width() << "x" << w.height();
      for (QWidget* c : widgets) {
        EXPECT_TRUE(c->isVisible()) << c->objectName().toStdString();
        EXPECT_TRUE(w.rect().contains(QRect(c->mapTo(&w, QPoint(0, 0)), c->size()))) << c->objectName().toStdString();
        EXPECT_GE(c->width(), c->sizeHint().width()) << c->objectName().toStdString();
      }
    };
    whole(
        {w.cmd_start, w.cmd_stop, w.cmd_search, w.chk_all_speeds, w.cmd_register, w.cmd_save, w.cmd_print, w.lbl_line});
    Click(w.cmd_start);
    ASSERT_TRUE(UntilPrompt("Подайте сигнал на вход 1"));
    whole({w.cmd_skip, w.lbl_prompt_time, w.cmd_stop});
    EXPECT_GE(w.lbl_prompt->height(), w.lbl_prompt->heightForWidth(w.lbl_prompt->width()));
  });
}

}  // namespace
}  // namespace Tests::Ui
