// "Проверка контроллера" on the real main window, a fake port and a fake controller
// behind it: the operator's prompts answered by clicking, the verdicts, the record,
// the stop, and the controller search.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <array>
#include <functional>

#include "check/check_record.h"
#include "config/check_settings.h"
#include "config/ini_file.h"
#include "tests/ui/check/fake_controller.h"
#include "tests/ui/main_window/window_fixture.h"
#include "ui/check/check_window.h"

namespace Tests::Ui {
namespace {

constexpr int kTickMs = 50;
constexpr int kMaxTicks = 5000;

std::string Crc(const char* body) { return Fakes::ToHex(Tests::Support::WithCrc(Fakes::Hex(body))); }

class CheckWindowTest : public WindowTest {
 protected:
  Gui::CheckWindow& Open(bool full = true) {
    Running(full);
    if (!full) controller.registerCount = 6;
    controller.memory[10] = 1;  // the stored address
    window->SetClock([this] { return nowUs; });
    port.clock = [this] { return nowUs; };
    window->mnu_check_Click();
    EXPECT_NE(window->ControllerCheck(), nullptr);
    return *window->ControllerCheck();
  }
  Gui::CheckWindow& Check() { return *window->ControllerCheck(); }

  // One exchange: the controller answers the last frame, then the window's tick.
  void Tick() {
    controller.Answer(port);
    nowUs += kTickMs * 1000;
    window->Timer1_Timer();
  }
  // Exchanges until `done`; false when it never came.
  bool RunUntil(const std::function<bool()>& done) {
    for (int i = 0; i < kMaxTicks; ++i) {
      if (done()) return true;
      Tick();
    }
    return done();
  }
  bool UntilPrompt(const QString& text) {
    return RunUntil([&] { return Check().lbl_prompt->text() == text; });
  }
  bool UntilIdle() {
    return RunUntil([&] { return !Check().Busy(); });
  }
  // Answers the six readings, 4, 12 and 20 mA on output 1 and then on output 2.
  void AnswerReadings(const std::array<QPushButton*, 6>& answers) {
    int k = 0;
    for (int channel = 1; channel <= 2; ++channel) {
      for (int ma : {4, 12, 20}) {
        const QString text =
            QStringLiteral("Аналоговый выход %1: %2 мА. Прибор показывает это значение?").arg(channel).arg(ma);
        ASSERT_TRUE(UntilPrompt(text)) << channel << " " << ma;
        EXPECT_TRUE(Check().cmd_yes->isVisible() && Check().cmd_no->isVisible() && Check().cmd_skip->isVisible());
        Click(answers[static_cast<size_t>(k++)]);
      }
    }
  }
  void Click(QPushButton* button) {
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->text().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // The list as "step | verdict".
  std::vector<std::string> Verdicts() {
    std::vector<std::string> out;
    const QTableWidget* grid = Check().grd_steps;
    for (int r = 0; r < grid->rowCount(); ++r)
      out.push_back((grid->item(r, 0)->text() + " | " + grid->item(r, 1)->text()).toStdString());
    return out;
  }
  std::string Values(int row) { return Check().grd_steps->item(row, 2)->text().toStdString(); }

  FakeController controller;
  int64_t nowUs = 1'000'000'000;
};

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
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchTest,
    ::testing::Values(
        SearchCase{
            "SameSpeed", "9600,n,8,2", false, {}, 37, "Контроллер найден: адрес 37, 9600,n,8,2", "9600,n,8,2", false},
        SearchCase{"OtherSpeedNotSearched", "19200,n,8,2", false, {}, 1, "Контроллер не найден", "9600,n,8,2", false}),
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
                                                      true},
                                           SearchCase{"Declined",
                                                      "19200,n,8,2",
                                                      true,
                                                      {Module2::Answer::No},
                                                      37,
                                                      "Контроллер найден: адрес 37, 19200,n,8,2",
                                                      "9600,n,8,2",
                                                      true}),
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

// The reduced program has no analog outputs: that step is skipped unasked.
TEST_F(CheckWindowTest, TheReducedProgramSkipsTheAnalogStep) {
  Gui::CheckWindow& w = Open(false);
  Click(w.cmd_start);
  for (int input = 1; input <= 6; ++input) {
    ASSERT_TRUE(UntilPrompt(QStringLiteral("Подайте сигнал на вход %1").arg(input)));
    Click(w.cmd_skip);
  }
  ASSERT_TRUE(UntilIdle());
  EXPECT_EQ(Verdicts()[4], "Аналоговые выходы | Пропущено");
  EXPECT_EQ(Verdicts()[5], "Память | Годен");
  EXPECT_EQ(w.Record()->header.program, "vtk_io_test");
}

}  // namespace
}  // namespace Tests::Ui
