// The menu bar says how long the window waits for a reply, and it is what the
// exchange really waits: the file's ReplyTimeoutMs, a gateway's own turn, and what
// was learned from a slow controller, each shown from the step that brings it.
#include <QAction>
#include <QLabel>
#include <QMenuBar>

#include "tests/ui/main_window/window_fixture.h"

namespace Tests::Ui {
namespace {

class ReplyTimeoutShown : public WindowTest {
 protected:
  QString Shown() { return Find<QAction>("mnu_reply_timeout")->text(); }
  int64_t WaitedMs() { return Exchange().Pace.replyTimeoutUs / 1000; }
};

TEST_F(ReplyTimeoutShown, FollowsTheFileAGatewayAndTheLearnedTimeout) {
  WriteConfig("[PC config]\nCOM=1\nCOMSettings=9600,n,8,2\nReplyTimeoutMs=80\n");
  Make();
  ASSERT_TRUE(window->Load());
  Access::Clock(*window).stop();
  EXPECT_EQ(Shown(), "Тайм-аут: 80 мс") << "from the file, before the first step";
  window->Timer1_Timer();
  EXPECT_EQ(WaitedMs(), 80);

  // The port becomes a gateway and back (the settings dialog's pick).
  port.leastReplyTimeoutMs = 250;
  window->Timer1_Timer();
  EXPECT_EQ(Shown(), "Тайм-аут: 250 мс");
  window->Timer1_Timer();
  EXPECT_EQ(WaitedMs(), 250);
  port.leastReplyTimeoutMs = 0;
  window->Timer1_Timer();
  EXPECT_EQ(Shown(), "Тайм-аут: 80 мс");

  // Replies keep coming 60 ms after their requests: three late ones raise the wait
  // to twice that, said in the status line and shown in the menu at once.
  Modbus::ExchangeState& e = Exchange();
  e.Strays.late += 3;
  e.Strays.lastLateDelayUs = 60'000;
  window->Timer1_Timer();
  EXPECT_TRUE(Find<QLabel>("lbl_sys_mes")->text().contains(QStringLiteral("увеличено до 120 мс")));
  EXPECT_EQ(Shown(), "Тайм-аут: 120 мс");
  window->Timer1_Timer();
  EXPECT_EQ(WaitedMs(), 120);
}

}  // namespace
}  // namespace Tests::Ui
