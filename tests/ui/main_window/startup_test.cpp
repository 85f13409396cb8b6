// The start-up sequence: its order, the first frames, and each way the port can
// fail to open, answered with OK (settings dialog) or Cancel (end).
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "tests/ui/main_window/window_fixture.h"
#include "ui/wndSetCOM.h"

namespace Tests::Ui {
namespace {

using Modbus::PortResult;
using StartUpTest = WindowTest;

TEST_F(StartUpTest, OpensThePortAsConfiguredAndFirstReadsTheParameter) {
  WriteConfig("[PC config]\nCOM=3\nCOMSettings=19200,e,8,1\n");
  Gui::frm_main& w = Make();
  ASSERT_TRUE(w.Load());

  EXPECT_EQ(port.calls, (std::vector<std::string>{"Settings=19200,e,8,1", "CommPort=3", "Open"}));
  EXPECT_TRUE(boxes.asked.empty());
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(Access::Clock(w).isActive());
  EXPECT_EQ(Access::Params(w).size(), 1u);
  EXPECT_EQ(Pending(Ring()), (std::vector<std::string>{"00 64 00 0A 01"}));
  EXPECT_TRUE(port.written.empty());  // nothing goes out before the first tick

  Access::Clock(w).stop();
  w.Timer1_Timer();
  ASSERT_EQ(Written(port), (std::vector<std::string>{"01 64 00 0A 01 C1 90"}));
  EXPECT_EQ(w.windowTitle(), "VTK_IO. Тест протокола Modbus. Порт: COM3  19200,e,8,1");
}

TEST_F(StartUpTest, TitleCarriesPortAndSettingsWithTwoBlanksFromTheFirstTick) {
  WriteConfig("[PC config]\nCOM=12\nCOMSettings=9600,n,8,2\n");
  Gui::frm_main& w = Make(false);
  ASSERT_TRUE(w.Load());
  Access::Clock(w).stop();
  EXPECT_EQ(w.windowTitle(), "ТРЛ508_ВМЗ. Тест протокола Modbus. 9600N2");
  w.Timer1_Timer();
  EXPECT_EQ(w.windowTitle(), "VTK_IO. Тест протокола Modbus. Порт: COM12  9600,n,8,2");
}

TEST_F(StartUpTest, TheTimerDrivesTheExchangeOnceRunning) {
  Gui::frm_main& w = Make();
  WriteConfig("[PC config]\nCOM=1\nCOMSettings=9600,n,8,2\n");
  ASSERT_TRUE(w.Load());
  ASSERT_TRUE(WaitUntil([&] { return port.written.size() >= 3; }));
  // The start-up read first; unanswered, it goes out again at every tick.
  for (const auto& frame : Written(port)) EXPECT_EQ(frame, "01 64 00 0A 01 C1 90");
}

// First start: the file is created before the slave list is filled (MBSLAD=-1),
// and the settings are still unset, which the port refuses.
TEST_F(StartUpTest, FirstStartWithoutAFileCreatesItAndReportsTheUnsetSettings) {
  Gui::frm_main& w = Make();
  boxes.answers = {Module2::Answer::Cancel};
  EXPECT_FALSE(w.Load());

  const std::string file = ReadFile(ConfigFile());
  EXPECT_NE(file.find("COM=1"), std::string::npos);
  EXPECT_NE(file.find("MBSLAD=-1"), std::string::npos);
  EXPECT_EQ(file.find("COMSettings"), std::string::npos);
  ASSERT_EQ(boxes.asked.size(), 1u);
  EXPECT_EQ(boxes.asked[0].text, "Некорректные настройки порта COM\r\nИзмените настройки");
}

struct PortFailure {
  const char* name;
  PortResult Tests::Fakes::FakeSerialPort::*step;
  PortResult failure;
  const char* text;
};

class PortErrorTest : public WindowTest, public ::testing::WithParamInterface<PortFailure> {
 protected:
  void Fail() {
    WriteConfig("[PC config]\nCOM=3\nCOMSettings=9600,n,8,2\n");
    port.*(GetParam().step) = GetParam().failure;
  }
};

TEST_P(PortErrorTest, CancelEndsTheProgramBeforeAnyWindowOrFrame) {
  Fail();
  Gui::frm_main& w = Make();
  boxes.answers = {Module2::Answer::Cancel};
  EXPECT_FALSE(w.Load());

  ASSERT_EQ(boxes.asked.size(), 1u);
  EXPECT_EQ(boxes.asked[0].buttons, Module2::Buttons::OkCancel);
  EXPECT_EQ(boxes.asked[0].title, "Ошибка открытия порта");
  EXPECT_EQ(boxes.asked[0].text, GetParam().text);
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(Access::Clock(w).isActive());
  EXPECT_EQ(Access::SettingsDialog(w), nullptr);
  QApplication::processEvents();
  EXPECT_TRUE(port.written.empty());
}

TEST_P(PortErrorTest, OkShowsTheDialogModallyThenRunsWithoutReadingTheParameter) {
  Fail();
  Gui::frm_main& w = Make();
  boxes.answers = {Module2::Answer::Ok};
  bool sawDialog = false;
  OnModalWindow(guard.get(), [&](QWidget* modal) {
    auto* dialog = qobject_cast<Gui::wndSetCOM*>(modal);
    ASSERT_NE(dialog, nullptr);
    sawDialog = true;
    EXPECT_EQ(dialog->parentWidget(), &w);  // owned by the main window
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(Access::Clock(w).isActive());
    // Let the reopening on close succeed.
    port.*(GetParam().step) = PortResult::Ok;
    QTest::mouseClick(dialog->Cancel, Qt::LeftButton);
  });
  ASSERT_TRUE(w.Load());

  EXPECT_TRUE(sawDialog);
  EXPECT_EQ(boxes.asked.size(), 1u);
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(Access::Clock(w).isActive());
  EXPECT_EQ(Access::Params(w).size(), 1u);
  EXPECT_TRUE(Pending(Ring()).empty());
  EXPECT_EQ(Find<QLineEdit>("txt_par")->text(), "-");

  Access::Clock(w).stop();
  w.Timer1_Timer();  // the first frame is a status poll, not the parameter read
  ASSERT_EQ(port.written.size(), 1u);
  EXPECT_EQ(Tests::Fakes::ToHex(port.written[0]),
            Tests::Fakes::ToHex(Tests::Fakes::WithCrc(Tests::Fakes::Hex("01 03 00 C8 00 08"))));
  EXPECT_EQ(Find<QLineEdit>("txt_par")->text(), "-");
}

INSTANTIATE_TEST_SUITE_P(
    ByFailureClass, PortErrorTest,
    ::testing::Values(PortFailure{"SettingsRejected", &Tests::Fakes::FakeSerialPort::failSettings,
                                  PortResult::SettingsRejected,
                                  "Некорректные настройки порта COM\r\nИзмените настройки"},
                      PortFailure{"PortInUse", &Tests::Fakes::FakeSerialPort::failOpen, PortResult::PortInUse,
                                  "Порт COM3 занят другим приложением\r\nВыберите другой порт"},
                      PortFailure{"NoSuchPort", &Tests::Fakes::FakeSerialPort::failOpen, PortResult::NotAvailable,
                                  "Порт COM3 не доступен\r\nВыберите другой порт"},
                      PortFailure{"NumberRefused", &Tests::Fakes::FakeSerialPort::failCommPort,
                                  PortResult::NotAvailable, "Порт COM3 не доступен\r\nВыберите другой порт"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Tests::Ui
