// The window's handlers: the requests they queue (positions 0..length of the
// ring slot, as hex) and the colours of the parameter box.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "tests/ui/main_window/window_fixture.h"

namespace Tests::Ui {
namespace {

using Strings = std::vector<std::string>;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kWhite = 0xFFFFFF;

void TypeAndEnter(QLineEdit* edit, const QString& text) {
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
  QTest::keyClick(edit, Qt::Key_Return);
}

using HandlersTest = WindowTest;

struct OutputsCase {
  std::vector<int> on;
  const char* frame;
};

TEST_F(HandlersTest, SetWritesTheMaskOfTheCheckedSwitchesToRegister202) {
  const OutputsCase cases[] = {
      {{}, "00 10 00 CA 00 01 02 00 00"},
      {{0, 9}, "00 10 00 CA 00 01 02 02 01"},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, "00 10 00 CA 00 01 02 03 FF"},
      {{2}, "00 10 00 CA 00 01 02 00 04"},
  };
  Gui::frm_main& w = Running();
  for (const OutputsCase& c : cases) {
    SCOPED_TRACE(c.frame);
    for (QCheckBox* box : Access::Controls<QCheckBox>(w, "chk_out")) box->setChecked(false);
    for (int i : c.on) QTest::mouseClick(Find<QCheckBox>("chk_out", i), Qt::LeftButton);
    EXPECT_TRUE(Pending(Ring()).empty());  // ticking a switch sends nothing
    QTest::mouseClick(Find<QPushButton>("cmd_set"), Qt::LeftButton);
    EXPECT_EQ(Pending(Ring()), Strings{c.frame});
    Modbus::DropPending(Exchange());
  }
}

TEST_F(HandlersTest, ReadQueuesAOneRegisterReadOf202) {
  Running();
  QTest::mouseClick(Find<QPushButton>("cmd_read"), Qt::LeftButton);
  EXPECT_EQ(Pending(Ring()), Strings{"00 03 00 CA 00 01"});
}

TEST_F(HandlersTest, EnterInTheParameterBoxWritesTheClampedRoundedValue) {
  const std::pair<const char*, const char*> cases[] = {
      {"300", "00 65 00 0A 01 FF"},   // clamped to one byte
      {"12,6", "00 65 00 0A 01 0D"},  // comma as the decimal point, rounded
      {"12.4", "00 65 00 0A 01 0C"}, {"-7", "00 65 00 0A 01 00"}, {"abc", "00 65 00 0A 01 00"},
      {"", "00 65 00 0A 01 00"},     {"5", "00 65 00 0A 01 05"},
  };
  Running();
  for (const auto& [text, frame] : cases) {
    SCOPED_TRACE(text);
    TypeAndEnter(Find<QLineEdit>("txt_par"), QString::fromUtf8(text));
    EXPECT_EQ(Pending(Ring()), Strings{frame});
    EXPECT_EQ(Find<QLineEdit>("txt_par")->text(), QString::fromUtf8(text));  // left as typed
    EXPECT_EQ(ParamBackColor(), kWhite);
    Modbus::DropPending(Exchange());
  }
}

TEST_F(HandlersTest, ParameterBoxIsWhiteWhenEditedOrRequestedAndGreenWhenConfirmed) {
  Gui::frm_main& w = Running();
  Modbus::TxQueue& q = Ring();
  // A reply is taken only for the request it answers: the head goes out on a free
  // line, then its reply comes.
  bool onLine = true;  // the start-up read already is
  const auto reply = [&](const char* body) {
    if (!onLine) {
      Exchange().Watch.phase = Modbus::LinePhase::Idle;
      w.Timer1_Timer();
    }
    onLine = false;
    port.Queue(Tests::Fakes::WithCrc(Tests::Fakes::Hex(body)));
    w.Timer1_Timer();
    Modbus::DropPending(Exchange());
  };
  // The controller's own confirmation of a write nobody queued (its reply repeats it).
  const auto confirm = [&](const char* body) {
    Modbus::PublishRequest(q, Tests::Fakes::Hex(std::string("00") + std::string(body).substr(2)));
    reply(body);
  };

  reply("01 64 00 0A 01 05");
  EXPECT_EQ(Find<QLineEdit>("txt_par")->text(), "5 ");
  EXPECT_EQ(ParamBackColor(), kGreen);

  QTest::keyClick(Find<QLineEdit>("txt_par"), Qt::Key_1);  // any change turns it white
  EXPECT_EQ(ParamBackColor(), kWhite);
  confirm("01 65 00 0A 01 07");
  EXPECT_EQ(Find<QLineEdit>("txt_par")->text(), "7 ");
  EXPECT_EQ(ParamBackColor(), kGreen);

  // Enter on an unchanged green box: white, and the write goes again.
  QTest::keyClick(Find<QLineEdit>("txt_par"), Qt::Key_Return);
  EXPECT_EQ(ParamBackColor(), kWhite);
  EXPECT_EQ(Pending(q), Strings{"00 65 00 0A 01 07"});
  reply("01 65 00 0A 01 07");
  EXPECT_EQ(ParamBackColor(), kGreen);

  QTest::mouseClick(Find<QPushButton>("cmd_readall"), Qt::LeftButton);
  EXPECT_EQ(ParamBackColor(), kWhite);
  EXPECT_EQ(Pending(q), Strings{"00 64 00 0A 01"});
  reply("01 64 00 0A 01 07");
  EXPECT_EQ(ParamBackColor(), kGreen);

  QTest::mouseClick(Find<QPushButton>("cmd_writeall"), Qt::LeftButton);
  EXPECT_EQ(ParamBackColor(), kWhite);
  // The opening block of the write pass carries no data; entry 0 follows on its own.
  EXPECT_EQ(Pending(q), (Strings{"00 65 00 0A 00", "00 65 00 0A 01 07"}));
}

TEST_F(HandlersTest, KeysOtherThanEnterQueueNothingAndAreNotFiltered) {
  Running();
  Find<QLineEdit>("txt_par")->clear();
  QTest::keyClicks(Find<QLineEdit>("txt_par"), "x1,;");
  EXPECT_EQ(Find<QLineEdit>("txt_par")->text(), "x1,;");
  QTest::keyClicks(Find<QLineEdit>("txt_dac", 0), "ab");
  EXPECT_EQ(Find<QLineEdit>("txt_dac", 0)->text(), "0ab");
  EXPECT_TRUE(Pending(Ring()).empty());
}

struct DacCase {
  int index;
  const char* text;
  const char* frame;
};

TEST_F(HandlersTest, EnterInAnAnalogBoxWritesTheCountToItsRegister) {
  const DacCase cases[] = {
      {0, "4", "00 10 00 CC 00 01 02 00 00"},   {1, "12", "00 10 00 CD 00 01 02 80 00"},
      {0, "20", "00 10 00 CC 00 01 02 FF FF"},  // 65536 clamped
      {0, "25", "00 10 00 CC 00 01 02 FF FF"},  {0, "10,5", "00 10 00 CC 00 01 02 68 00"},
      {1, "3,5", "00 10 00 CD 00 01 02 00 00"},  // below 4 mA
      {1, "abc", "00 10 00 CD 00 01 02 00 00"},
  };
  Running();
  for (const DacCase& c : cases) {
    SCOPED_TRACE(c.text);
    QLineEdit* box = Find<QLineEdit>("txt_dac", c.index);
    const QPalette before = box->palette();
    TypeAndEnter(box, QString::fromUtf8(c.text));
    EXPECT_EQ(Pending(Ring()), Strings{c.frame});
    EXPECT_EQ(box->text(), QString::fromUtf8(c.text));
    EXPECT_EQ(box->palette(), before);  // the panel shows no state
    Modbus::DropPending(Exchange());
  }
  // Enter twice sends the same frame twice.
  QTest::keyClick(Find<QLineEdit>("txt_dac", 1), Qt::Key_Return);
  QTest::keyClick(Find<QLineEdit>("txt_dac", 1), Qt::Key_Enter);
  EXPECT_EQ(Pending(Ring()), (Strings{"00 10 00 CD 00 01 02 00 00", "00 10 00 CD 00 01 02 00 00"}));
}

TEST_F(HandlersTest, QueuedRequestsGoOutInOrderToTheSlaveSelectedAtSending) {
  Gui::frm_main& w = Running();
  QTest::mouseClick(Find<QPushButton>("cmd_read"), Qt::LeftButton);
  QTest::mouseClick(Find<QPushButton>("cmd_set"), Qt::LeftButton);
  Find<QComboBox>("cmb_slad")->setCurrentIndex(17);
  w.Timer1_Timer();
  w.Timer1_Timer();  // no reply: the head request goes again
  ASSERT_EQ(port.written.size(), 2u);
  EXPECT_EQ(Tests::Fakes::ToHex(port.written[0]),
            Tests::Fakes::ToHex(Tests::Fakes::WithCrc(Tests::Fakes::Hex("11 03 00 CA 00 01"))));
  EXPECT_EQ(port.written[1], port.written[0]);
  EXPECT_EQ(Find<QLabel>("lbl_sys_mes")->text(), "Ошибка обмена: Нет ответа от контроллера VTK");
  EXPECT_EQ(Find<QLabel>("lbl_dbg")->text(), "2");
}

}  // namespace
}  // namespace Tests::Ui
