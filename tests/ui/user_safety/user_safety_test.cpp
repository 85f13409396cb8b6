// What a user meets first: Russian message boxes, a start that an accidental
// Enter cannot harm, a port that a plain OK keeps, a program that ends with its
// window, a refused request that is reported, and a vanished port found again.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <functional>
#include <set>

#include "exchange/reconnect.h"
#include "exchange/request_ring.h"
#include "exchange/status_texts.h"
#include "tests/ui/main_window/window_fixture.h"
#include "ui/qt_message_boxes.h"
#include "ui/wndSetCOM.h"

namespace Tests::Ui {
namespace {

using Strings = std::vector<std::string>;
using Module2::Answer;
using Module2::Buttons;

TEST(MessageBoxes, ButtonsReadRussianWhateverTheSystemLanguage) {
  App();
  struct Case {
    Buttons buttons;
    std::set<std::string> captions;
  };
  const Case cases[] = {
      {Buttons::OkCancel, {"ОК", "Отмена"}},
      {Buttons::RetryCancel, {"Повтор", "Отмена"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.captions.begin());
    std::set<std::string> seen;
    QObject guard;
    // Read the box's buttons while it is up, then answer with the first one.
    OnModalWindow(&guard, [&seen](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (box == nullptr) {
        modal->close();
        return;
      }
      for (QAbstractButton* b : box->buttons()) seen.insert(b->text().toStdString());
      box->buttons().front()->click();
    });
    Gui::QtMessageBoxes boxes;
    boxes.AskError(c.buttons, "Ошибка открытия порта", "Порт COM3 не доступен\r\nВыберите другой порт");
    EXPECT_EQ(seen, c.captions);
  }
}

using UserSafety = WindowTest;

TEST_F(UserSafety, EnterAtStartOrOnAnUnreadParameterWritesNothing) {
  Gui::frm_main& w = Running();
  Modbus::TxQueue& q = Ring();
  EXPECT_EQ(w.focusWidget(), Find<QComboBox>("cmb_slad")) << "the focus starts where Enter sends nothing";
  ASSERT_EQ(Find<QLineEdit>("txt_par")->text(), "-");

  if (QWidget* focus = w.focusWidget()) QTest::keyClick(focus, Qt::Key_Return);
  QTest::keyClick(Find<QLineEdit>("txt_par"), Qt::Key_Return);
  QTest::keyClick(Find<QLineEdit>("txt_par"), Qt::Key_Enter);
  EXPECT_EQ(Pending(q), Strings{});
  w.Timer1_Timer();
  w.Timer1_Timer();
  for (const std::string& frame : Written(port)) EXPECT_NE(frame.substr(3, 2), "65") << frame;

  // A value the user typed is written.
  Find<QLineEdit>("txt_par")->selectAll();
  QTest::keyClicks(Find<QLineEdit>("txt_par"), "5");
  QTest::keyClick(Find<QLineEdit>("txt_par"), Qt::Key_Return);
  EXPECT_EQ(Pending(q).back(), "00 65 00 0A 01 05");
}

TEST_F(UserSafety, OkWithoutPickingAPortKeepsAPortAboveCom16) {
  WriteConfig("[PC config]\nCOM=20\nCOMSettings=9600,n,8,2\n[Ports]\nCOM20=/dev/ttyUSB7\n");
  Gui::frm_main& w = Make();
  ASSERT_TRUE(w.Load());
  Access::Clock(w).stop();
  ASSERT_TRUE(port.open);
  ASSERT_EQ(port.commPort, 20);

  w.mnu_settings_Click();
  Gui::wndSetCOM* d = Access::SettingsDialog(w);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->cmbCOMList->currentIndex(), -1) << "COM20 is not among COM1..COM16";
  QTest::mouseClick(d->OK, Qt::LeftButton);

  EXPECT_EQ(Access::Config(w).PortNumber, 20);
  const std::string file = ReadFile(ConfigFile());
  EXPECT_NE(file.find("COM=20"), std::string::npos) << file;
  EXPECT_NE(file.find("COM20=/dev/ttyUSB7"), std::string::npos) << file;
  EXPECT_TRUE(port.open);
  EXPECT_EQ(port.commPort, 20);
  EXPECT_EQ(Find<QLabel>("lbl_sys_mes")->text(), "");
}

TEST_F(UserSafety, ClosingTheWindowEndsTheProgramWithTheSettingsDialogOpen) {
  Gui::frm_main& w = Running();
  Access::Clock(w).start();
  const std::string fileBefore = ReadFile(ConfigFile());
  w.mnu_settings_Click();
  QPointer<Gui::wndSetCOM> d = Access::SettingsDialog(w);
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->isVisible());
  d->txt_settings->setText("19200,e,8,1");  // edited, never confirmed

  // The program's event loop must end by itself; a watchdog turns a hang into a failure.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  watchdog.start(30000);
  QTimer::singleShot(0, &w, [&w] { w.close(); });
  const int code = QCoreApplication::exec();
  watchdog.stop();

  EXPECT_EQ(code, 0) << "the program kept running";
  EXPECT_TRUE(d.isNull() || !d->isVisible());
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(Access::Clock(w).isActive()) << "no polling after the end";
  EXPECT_EQ(Access::Config(w).PortSettings, "9600,n,8,2");
  EXPECT_EQ(ReadFile(ConfigFile()), fileBefore);
}

// A full ring refuses the newest request; the status line says so at the next
// tick, whichever control asked, and keeps saying it while the link stays down.
TEST_F(UserSafety, ARefusedRequestIsShownInTheStatusLine) {
  struct Case {
    const char* name;
    int pending;  // requests already queued
    std::function<void()> ask;
  };
  const Case cases[] = {
      {"Установить", Modbus::kMaxPending, [this] { QTest::mouseClick(Find<QPushButton>("cmd_set"), Qt::LeftButton); }},
      {"Прочитать", Modbus::kMaxPending, [this] { QTest::mouseClick(Find<QPushButton>("cmd_read"), Qt::LeftButton); }},
      {"Записать, cut short", Modbus::kMaxPending - 1,
       [this] { QTest::mouseClick(Find<QPushButton>("cmd_writeall"), Qt::LeftButton); }},
      {"txt_dac", Modbus::kMaxPending, [this] { QTest::keyClick(Find<QLineEdit>("txt_dac"), Qt::Key_Return); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    port.written.clear();
    Gui::frm_main& w = Running();
    Modbus::TxQueue& q = Ring();
    while (Modbus::PendingCount(q) < c.pending) w.cmd_read_Click();
    w.Timer1_Timer();
    ASSERT_EQ(Find<QLabel>("lbl_sys_mes")->text().toStdString(), Modbus::kTextNoAnswer);

    c.ask();
    w.Timer1_Timer();
    EXPECT_EQ(Find<QLabel>("lbl_sys_mes")->text(), "Очередь запросов переполнена");
    w.Timer1_Timer();
    EXPECT_EQ(Find<QLabel>("lbl_sys_mes")->text(), "Очередь запросов переполнена");
    EXPECT_EQ(Modbus::PendingCount(q), Modbus::kMaxPending) << "nothing queued was lost";
  }
}

TEST_F(UserSafety, AVanishedPortIsOpenedAgainWithoutAMessage) {
  Gui::frm_main& w = Running();
  w.cmd_set_Click();  // queued while the device is gone
  port.Vanish();
  port.failOpen = Modbus::PortResult::NotAvailable;
  const auto opens = [this] { return std::count(port.calls.begin(), port.calls.end(), "Open"); };
  const auto before = opens();
  for (int i = 0; i < 2 * Modbus::kReconnectTicks; ++i) w.Timer1_Timer();
  EXPECT_EQ(opens() - before, 2) << "about once a second";
  EXPECT_TRUE(port.written.empty());

  port.failOpen = Modbus::PortResult::Ok;  // plugged in again
  for (int i = 0; i < Modbus::kReconnectTicks && !port.open; ++i) w.Timer1_Timer();
  ASSERT_TRUE(port.open);
  EXPECT_EQ(port.commPort, 1);
  EXPECT_EQ(port.settings, "9600,n,8,2");
  EXPECT_EQ(Written(port),
            Strings{Tests::Fakes::ToHex(Tests::Fakes::WithCrc(Tests::Fakes::Hex("01 10 00 CA 00 01 02 00 00")))});
  EXPECT_TRUE(boxes.asked.empty());
}

TEST_F(UserSafety, WhileTheSettingsDialogIsOpenTheVanishedPortIsLeftToIt) {
  Gui::frm_main& w = Running();
  w.mnu_settings_Click();
  ASSERT_NE(Access::SettingsDialog(w), nullptr);
  port.Vanish();
  const size_t before = port.calls.size();
  for (int i = 0; i < 2 * Modbus::kReconnectTicks; ++i) w.Timer1_Timer();
  EXPECT_EQ(port.calls.size(), before);
}

}  // namespace
}  // namespace Tests::Ui
