#pragma once
// The main window with its check window open, a fake controller behind the fake
// port, and a fake clock: each tick the controller answers, then the window steps.
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "tests/ui/check/fake_controller.h"
#include "tests/ui/main_window/window_fixture.h"
#include "ui/check/check_window.h"

namespace Tests::Ui {

inline constexpr int kTickMs = 50;
inline constexpr int kMaxTicks = 5000;

inline std::string Crc(const char* body) { return Fakes::ToHex(Tests::Support::WithCrc(Fakes::Hex(body))); }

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
  // A check started and stopped at once: a record, for the tests that need one.
  void StoppedCheck() {
    Click(Check().cmd_start);
    Click(Check().cmd_stop);
    ASSERT_TRUE(UntilIdle());
    ASSERT_TRUE(Check().Record().has_value());
  }

  FakeController controller;
  int64_t nowUs = 1'000'000'000;
};

}  // namespace Tests::Ui
