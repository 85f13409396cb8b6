// The window on a Russian system: this program's main pins the locale to
// ru_RU.UTF-8, so values show a decimal comma whatever the machine's own is.
#include <QLineEdit>
#include <QLocale>

#include "tests/ui/main_window/window_fixture.h"

namespace Tests::Ui {
namespace {

using RussianLocaleTest = WindowTest;

TEST_F(RussianLocaleTest, ScaledValuesShowADecimalComma) {
  ASSERT_EQ(QLocale::system().decimalPoint(), ",") << "the ru_RU.UTF-8 locale is missing (scripts/deps generates it)";
  Running();
  Access::Params(*window)[0].Scale = 0.5;
  port.Queue(Tests::Fakes::WithCrc(Tests::Fakes::Hex("01 64 00 0A 01 05")));
  window->Timer1_Timer();
  EXPECT_EQ(Find<QLineEdit>("txt_par")->text(), "2,5 ");
}

}  // namespace
}  // namespace Tests::Ui
