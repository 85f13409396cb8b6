// The verdicts of "Проверка контроллера" as the window shows them, with an operator
// who answers each prompt as it comes: a short between two inputs fails the inputs
// step, and a step left unchecked keeps the overall verdict from "Годен".
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <functional>
#include <set>

#include "tests/ui/check/fake_controller.h"
#include "tests/ui/main_window/window_fixture.h"
#include "ui/check/check_window.h"

namespace Tests::Ui {
namespace {

// What the operator does about the signal on an input, or a reading of an analog output.
enum class Act { Apply, Skip };

class CheckVerdictTest : public WindowTest {
 protected:
  Gui::CheckWindow& Run(const std::function<Act(int input)>& onInput, QPushButton* Gui::CheckWindow::*onReading) {
    Running(true);
    controller.memory[10] = 1;  // the stored address
    window->SetClock([this] { return nowUs; });
    port.clock = [this] { return nowUs; };
    window->mnu_check_Click();
    Gui::CheckWindow& w = *window->ControllerCheck();
    QTest::mouseClick(w.cmd_start, Qt::LeftButton);
    QString answered;
    for (int i = 0; i < 5000 && w.Busy(); ++i) {
      const QString prompt = w.lbl_prompt->text();
      if (prompt != answered) {
        answered = prompt;
        Answer(w, prompt, onInput, w.*onReading);
      }
      controller.Answer(port);
      nowUs += 50'000;
      window->Timer1_Timer();
    }
    EXPECT_FALSE(w.Busy());
    return w;
  }

  std::string Row(const Gui::CheckWindow& w, int row, int column) {
    return w.grd_steps->item(row, column)->text().toStdString();
  }

  FakeController controller;
  std::set<int> shortedTo;  // a signal on any of these inputs shows on all of them
  int64_t nowUs = 1'000'000'000;

 private:
  void Answer(Gui::CheckWindow& w, const QString& prompt, const std::function<Act(int input)>& onInput,
              QPushButton* onReading) {
    const int input = prompt.right(1).toInt();
    const bool apply = prompt.startsWith(QStringLiteral("Подайте сигнал на вход "));
    if (apply || prompt.startsWith(QStringLiteral("Снимите сигнал со входа "))) {
      if (apply && onInput(input) == Act::Skip) return QTest::mouseClick(w.cmd_skip, Qt::LeftButton);
      const bool shorted = shortedTo.count(input) != 0;
      for (int n = 1; n <= 6; ++n)
        if (n == input || (shorted && shortedTo.count(n) != 0)) controller.SetInput(n - 1, apply);
    } else if (prompt.startsWith(QStringLiteral("Аналоговый выход "))) {
      QTest::mouseClick(onReading, Qt::LeftButton);
    }
  }
};

constexpr int kInputsRow = 3;

TEST_F(CheckVerdictTest, AShortBetweenTwoInputsFailsTheInputsStep) {
  shortedTo = {2, 3};
  const Gui::CheckWindow& w = Run([](int) { return Act::Apply; }, &Gui::CheckWindow::cmd_yes);
  EXPECT_EQ(Row(w, kInputsRow, 1), "Не годен");
  const std::string values = Row(w, kInputsRow, 2);
  EXPECT_NE(values.find("вход 3 включён при сигнале на входе 2"), std::string::npos) << values;
  EXPECT_NE(values.find("вход 2 включён при сигнале на входе 3"), std::string::npos) << values;
  EXPECT_EQ(Row(w, 4, 1), "Годен");
  EXPECT_EQ(w.lbl_verdict->text(), "Не годен");
}

TEST_F(CheckVerdictTest, ASkippedStepKeepsTheOverallVerdictFromPassed) {
  const Gui::CheckWindow& w =
      Run([](int input) { return input == 4 ? Act::Skip : Act::Apply; }, &Gui::CheckWindow::cmd_skip);
  EXPECT_EQ(Row(w, kInputsRow, 1), "Пропущено");
  EXPECT_NE(Row(w, kInputsRow, 2).find("не проверено: вход 4"), std::string::npos) << Row(w, kInputsRow, 2);
  EXPECT_EQ(Row(w, 4, 1), "Пропущено");
  for (int row : {0, 1, 2, 5}) EXPECT_EQ(Row(w, row, 1), "Годен") << row;
  EXPECT_EQ(w.lbl_verdict->text(), "Проверка неполная, не проверено: Входы, Аналоговые выходы");
  EXPECT_NE(w.lbl_verdict->palette().color(QPalette::WindowText), QColor(0x00, 0x80, 0x00));
}

}  // namespace
}  // namespace Tests::Ui
