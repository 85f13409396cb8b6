// Replies as the user sees them: one tick with a reply waiting on the port puts
// the decoded values into the real widgets.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

#include "tests/ui/main_window/window_fixture.h"

namespace Tests::Ui {
namespace {

class RepliesTest : public WindowTest {
 protected:
  void Reply(const char* body) {
    port.Queue(Tests::Fakes::WithCrc(Tests::Fakes::Hex(body)));
    window->Timer1_Timer();
  }
  std::vector<bool> Filled() const {
    std::vector<bool> out;
    for (QLabel* l : Access::Controls<QLabel>(*window, "lbl_eds")) out.push_back(l->autoFillBackground());
    return out;
  }
  std::vector<bool> Checked() const {
    std::vector<bool> out;
    for (QCheckBox* c : Access::Controls<QCheckBox>(*window, "chk_out")) out.push_back(c->isChecked());
    return out;
  }
};

struct StatusBlock {
  const char* name;
  bool full;
  const char* reply;
};

class StatusBlockTest : public RepliesTest, public ::testing::WithParamInterface<StatusBlock> {};

// Inputs 0x0021, protocol version 2.5, software version 1.12, at the positions of
// each program's status block.
TEST_P(StatusBlockTest, PollReplyFillsInputsAndVersions) {
  Running(GetParam().full);
  Reply(GetParam().reply);
  EXPECT_EQ(Find<QLabel>("lbl_sys_mes")->text(), "Связь с контроллером VTK установлена");
  EXPECT_EQ(Filled(), (std::vector<bool>{true, false, false, false, false, true}));
  EXPECT_EQ(Find<QLabel>("lbl_pr_ver")->text(), "2 .05 ");
  EXPECT_EQ(Find<QLabel>("lbl_sw_ver")->text(), "1 .12 ");
  // The next poll asks for the program's register count.
  ASSERT_FALSE(port.written.empty());
  EXPECT_EQ(port.written.back()[5], GetParam().full ? 8 : 6);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, StatusBlockTest,
                         ::testing::Values(StatusBlock{"Full", true,
                                                       "01 03 10 00 21 00 00 00 00 00 07 11 11 22 22 02 05 01 0C"},
                                           StatusBlock{"Io", false, "01 03 0C 00 21 00 00 00 00 00 07 02 05 01 0C"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RepliesTest, OutputsReadBackSetTheSwitches) {
  Running();
  Reply("01 03 02 00 05");
  EXPECT_EQ(Checked(), (std::vector<bool>{true, false, true, false, false, false, false, false, false, false}));
  Reply("01 03 02 FC 01");  // bits above 9 are ignored
  EXPECT_EQ(Checked(), (std::vector<bool>{true, false, false, false, false, false, false, false, false, false}));
  EXPECT_TRUE(port.written.size() == 2);  // setting switches sends nothing of its own
}

TEST_F(RepliesTest, MemoryReplyShowsTheValueInGreen) {
  Running();
  Find<QLineEdit>("txt_par")->setText("edited");
  ASSERT_EQ(ParamBackColor(), 0xFFFFFFu);
  Reply("01 64 00 0A 01 05");
  EXPECT_EQ(Find<QLineEdit>("txt_par")->text(), "5 ");
  EXPECT_EQ(ParamBackColor(), 0x00FF00u);

  Find<QLineEdit>("txt_par")->setText("edited");
  Reply("01 64 00 0B 01 09");  // another address: no field changes
  EXPECT_EQ(Find<QLineEdit>("txt_par")->text(), "edited");
  EXPECT_EQ(ParamBackColor(), 0xFFFFFFu);
}

TEST_F(RepliesTest, ScaledValuesUseTheSystemsDecimalSeparator) {
  Running();
  Access::Params(*window)[0].Scale = 0.5;
  Reply("01 64 00 0A 01 05");
  EXPECT_EQ(Find<QLineEdit>("txt_par")->text(), "2" + QLocale::system().decimalPoint() + "5 ");
}

TEST_F(RepliesTest, ExceptionCodeFollowsTheLinkMessage) {
  Running();
  Reply("01 E4 02");  // to the start-up read, then the status poll goes out
  EXPECT_EQ(Find<QLabel>("lbl_sys_mes")->text(), "Связь с контроллером VTK установлена Нарушение протокола, код: 2");
  Reply("01 03 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  EXPECT_EQ(Find<QLabel>("lbl_sys_mes")->text(), "Связь с контроллером VTK установлена");
}

TEST_F(RepliesTest, LinkFailuresShowInTheStatusLineAndTheHiddenCounter) {
  Running();
  EXPECT_EQ(Find<QLabel>("lbl_dbg")->text(), "debug");
  window->Timer1_Timer();
  EXPECT_EQ(Find<QLabel>("lbl_sys_mes")->text(), "Ошибка обмена: Нет ответа от контроллера VTK");
  EXPECT_EQ(Find<QLabel>("lbl_dbg")->text(), "1");
  port.Queue(Tests::Fakes::Hex("01 03 02 00 05 00 00"));
  window->Timer1_Timer();
  EXPECT_EQ(Find<QLabel>("lbl_sys_mes")->text(), "Ошибка обмена: Несовпадение КС");
  EXPECT_EQ(Find<QLabel>("lbl_dbg")->text(), "2");
  EXPECT_TRUE(Find<QLabel>("lbl_dbg")->isHidden());
  // Idle requests: status poll, then the transaction write with its number shown.
  Reply("01 03 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  EXPECT_EQ(Find<QLabel>("lbl_tr_id")->text(), "1");
  EXPECT_EQ(Tests::Fakes::ToHex(port.written.back()),
            Tests::Fakes::ToHex(Tests::Fakes::WithCrc(Tests::Fakes::Hex("01 06 00 CB 00 01"))));
}

}  // namespace
}  // namespace Tests::Ui
