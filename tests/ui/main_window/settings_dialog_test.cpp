// The port settings dialog: probing, switching the live port, OK and Отмена, the
// red mark of a refused settings string, and reopening the port on close.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <set>

#include "tests/ui/main_window/window_fixture.h"
#include "ui/twips.h"
#include "ui/wndSetCOM.h"

namespace Tests::Ui {
namespace {

using Modbus::PortResult;
using Strings = std::vector<std::string>;

// A port that opens only the chosen COM numbers, like the real service: numbers
// outside 1..255 name no port, and an unset, empty or listed settings text is refused.
struct ProbePort final : Modbus::SerialPort {
  std::set<int> present;
  std::set<int> busy;
  std::set<std::string> refused;
  int32_t commPort = 1;
  bool open = false;
  int32_t openPort = 0;  // the number really open: an open port stays where it was
  std::optional<std::string> settings;
  Strings calls;

  PortResult SetSettings(const std::optional<std::string>& s) override {
    calls.push_back("Settings=" + s.value_or("<unset>"));
    if (!s || s->empty() || refused.count(*s) != 0) return PortResult::SettingsRejected;
    settings = s;
    return PortResult::Ok;
  }
  PortResult SetCommPort(int32_t n) override {
    calls.push_back("CommPort=" + std::to_string(n));
    if (n < 1 || n > 255) return PortResult::NotAvailable;
    commPort = n;
    return PortResult::Ok;
  }
  PortResult SetPortOpen(bool o) override {
    calls.push_back(o ? "Open" : "Close");
    if (!o) {
      open = false;
      openPort = 0;
      return PortResult::Ok;
    }
    if (open) return PortResult::Ok;  // already open, on the number it was opened with
    if (busy.count(commPort) != 0) return PortResult::PortInUse;
    if (present.count(commPort) == 0) return PortResult::NotAvailable;
    open = true;
    openPort = commPort;
    return PortResult::Ok;
  }
  bool PortOpen() const override { return open; }
  int32_t InBufferCount() override { return 0; }
  uint8_t Input() override { return 0; }
  void Output(std::span<const uint8_t>) override {}

  // Calls since the given count.
  Strings Since(size_t from) const { return {calls.begin() + static_cast<std::ptrdiff_t>(from), calls.end()}; }
};

struct SpyView final : Module2::ConfigView {
  Strings shown;
  int32_t slaveIndex = 4;
  void ShowStatusNow(const std::string& text) override { shown.push_back(text); }
  int32_t SlaveListIndex() const override { return slaveIndex; }
};

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kWhite = 0xFFFFFF;

uint32_t Background(const QLineEdit* edit) { return edit->palette().color(QPalette::Base).rgb() & 0xFFFFFFu; }

Strings Entries(const QComboBox* list) {
  Strings out;
  for (int i = 0; i < list->count(); ++i) out.push_back(list->itemText(i).toStdString());
  return out;
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    ASSERT_TRUE(dir_.isValid());
    programDir = ToPath(dir_.path());
    Store(1, "9600,n,8,2");
  }
  void TearDown() override {
    dialog.reset();
    QApplication::processEvents();
  }

  // The file and the values in force agree, as after a start-up.
  void Store(int number, const std::string& settings) {
    fileText = "[PC config]\nCOM=" + std::to_string(number) + "\nCOMSettings=" + settings + "\n";
    WriteFile(Module2::ConfigFilePath(programDir), fileText);
    config.PortNumber = static_cast<uint8_t>(number);
    config.PortSettings = settings;
  }
  std::string File() const { return ReadFile(Module2::ConfigFilePath(programDir)); }

  Gui::wndSetCOM& Open() {
    Gui::SettingsDialogLinks links{port,  config,     view,
                                   boxes, programDir, [this](const std::string& t) { statuses.push_back(t); }};
    dialog = std::make_unique<Gui::wndSetCOM>(std::move(links), nullptr);
    dialog->Load();
    dialog->show();
    return *dialog;
  }
  void Pick(int index) {
    DialogAccess::cmbCOMList(*dialog)->setCurrentIndex(index);
    emit DialogAccess::cmbCOMList(*dialog)->activated(index);
  }

  ProbePort port;
  SpyView view;
  Tests::Fakes::ScriptedMessageBoxes boxes;
  Module2::PortConfig config;
  std::filesystem::path programDir;
  std::string fileText;
  Strings statuses;
  std::unique_ptr<Gui::wndSetCOM> dialog;

 private:
  QTemporaryDir dir_;
};

TEST_F(DialogTest, ControlsFollowTheLayoutTable) {
  struct Row {
    const char* name;
    int left, top, width, height;
    const char* caption;
  };
  const Row rows[] = {
      {"OK", 2760, 2880, 1335, 375, "ОК"},
      {"Отмена", 720, 2880, 1335, 375, "Отмена"},
      {"cmbCOMList", 2280, 360, 1575, 315, "Выберите порт"},
      {"Label1", 480, 360, 1575, 255, "Выберите порт:"},
      {"Label2", 360, 840, 1575, 255, "Настройки режима:"},
      {"txt_settings", 2280, 840, 1575, 285, "115200,n,8,2"},
      {"Label3", 600, 1320, 3615, 255, "Формат ввода режима: Ск, Чт, Дн, Ст"},
      {"Label4", 480, 1680, 3735, 255, "Ск - скорость (например - 115200, 57600, 9600)"},
      {"Label5", 480, 1920, 3735, 255, "Чт - четность (n-нет, e - четный, o - не четный)"},
      {"Label6", 480, 2160, 3735, 255, "Дн - количество битов данных (стандартно - 8)"},
      {"Label7", 480, 2400, 3735, 255, "Ст - количество стоповых битов (1 или 2)"},
  };
  Gui::SettingsDialogLinks links{port, config, view, boxes, programDir, nullptr};
  Gui::wndSetCOM d(std::move(links), nullptr);  // not loaded: the design texts
  const Gui::Twips twips = Gui::Twips::ForWidget(&d);
  EXPECT_EQ(d.objectName(), "wndSetCOM");
  EXPECT_EQ(d.windowTitle(), "Настройка порта");
  EXPECT_EQ(d.size(), twips.Size(4875, 3390));
  EXPECT_EQ(d.minimumSize(), d.maximumSize());
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto* w = d.findChild<QWidget*>(QString::fromUtf8(r.name));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->geometry(), twips.Rect(r.left, r.top, r.width, r.height));
    QString caption;
    if (auto* l = qobject_cast<QLabel*>(w)) caption = l->text();
    if (auto* b = qobject_cast<QPushButton*>(w)) caption = b->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) caption = e->text();
    if (auto* c = qobject_cast<QComboBox*>(w)) caption = c->currentText();
    EXPECT_EQ(caption, QString::fromUtf8(r.caption));
    if (auto* l = qobject_cast<QLabel*>(w)) {
      const QRect need = l->fontMetrics().boundingRect(l->contentsRect(), static_cast<int>(l->alignment()), l->text());
      EXPECT_LE(need.width(), l->contentsRect().width());  // no caption is cut
    }
  }
  EXPECT_EQ(Background(DialogAccess::txt_settings(d)), kWhite);
  EXPECT_FALSE(DialogAccess::OK(d)->isDefault() || DialogAccess::OK(d)->autoDefault() ||
               DialogAccess::Cancel(d)->isDefault() || DialogAccess::Cancel(d)->autoDefault());
  // Tab order from OK: Отмена, the list, the settings box.
  EXPECT_EQ(DialogAccess::OK(d)->nextInFocusChain(), DialogAccess::Cancel(d));
  QWidget* afterCancel = DialogAccess::Cancel(d)->nextInFocusChain();
  EXPECT_TRUE(afterCancel == DialogAccess::cmbCOMList(d) || afterCancel->parentWidget() == DialogAccess::cmbCOMList(d));
}

TEST_F(DialogTest, NoOpenablePortLeavesTheListEmptyAndOkKeepsThePortInUse) {
  Gui::wndSetCOM& d = Open();
  EXPECT_EQ(DialogAccess::cmbCOMList(d)->count(), 0);
  EXPECT_EQ(DialogAccess::cmbCOMList(d)->currentText(), "Выберите порт");
  EXPECT_EQ(DialogAccess::txt_settings(d)->text(), "9600,n,8,2");
  // The stored port is still tried once.
  EXPECT_EQ(port.Since(port.calls.size() - 2), (Strings{"CommPort=1", "Open"}));

  const size_t before = port.calls.size();
  QTest::mouseClick(DialogAccess::OK(d), Qt::LeftButton);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(config.PortNumber, 1) << "no entry picked: the port in use stays";
  EXPECT_TRUE(config.SettingsAccepted);
  const std::string file = File();
  EXPECT_NE(file.find("COM=1"), std::string::npos);
  EXPECT_NE(file.find("MBSLAD=4"), std::string::npos);
  // Reopening the absent port fails: the message and a re-read of the file.
  EXPECT_EQ(port.Since(before), (Strings{"Settings=9600,n,8,2", "Settings=9600,n,8,2", "CommPort=1", "Open"}));
  EXPECT_EQ(statuses, Strings{"Порт не выбран или некорректные настройки"});
  EXPECT_EQ(view.shown, (Strings{"Сохранение конфигурации", "", "Чтение конфигурации", ""}));
  EXPECT_FALSE(port.open);
}

TEST_F(DialogTest, PortHeldElsewhereIsLeftOutButTheWindowsOwnPortIsListed) {
  port.present = {1, 3, 5};
  port.busy = {3};
  port.open = true;  // the main window's port, COM1
  port.openPort = 1;
  Gui::wndSetCOM& d = Open();
  EXPECT_EQ(port.calls.front(), "Close");
  EXPECT_EQ(Entries(DialogAccess::cmbCOMList(d)), (Strings{"COM1", "COM5"}));
  EXPECT_EQ(DialogAccess::cmbCOMList(d)->currentText(), "COM1");
  EXPECT_TRUE(port.open);
  EXPECT_EQ(port.openPort, 1);
  EXPECT_TRUE(boxes.asked.empty());
}

TEST_F(DialogTest, ProbesComOneToSixteenAndNoOther) {
  for (int n = 0; n <= 255; ++n) port.present.insert(n);
  Store(1, "9600,n,8,2");
  Open();
  Strings probed;
  for (const std::string& call : port.calls) {
    if (call.rfind("CommPort=", 0) == 0) probed.push_back(call.substr(9));
  }
  Strings expected;
  for (int n = 1; n <= 16; ++n) expected.push_back(std::to_string(n));
  expected.push_back("1");  // the stored port, opened again
  EXPECT_EQ(probed, expected);
  EXPECT_EQ(DialogAccess::cmbCOMList(*dialog)->count(), 16);
}

TEST_F(DialogTest, EntriesTenToSixteenStandForPortsTenToSixteen) {
  port.present = {10, 11, 12, 13, 14, 15, 16};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    Store(1, "9600,n,8,2");
    Gui::wndSetCOM& d = Open();
    ASSERT_EQ(DialogAccess::cmbCOMList(d)->count(), 7);
    Pick(i);
    EXPECT_EQ(port.openPort, 10 + i);  // the live port follows the pick at once
    EXPECT_TRUE(port.open);
    EXPECT_EQ(config.PortNumber, 1);  // but the stored number only on OK
    QTest::mouseClick(DialogAccess::OK(d), Qt::LeftButton);
    EXPECT_EQ(config.PortNumber, 10 + i);
    EXPECT_NE(File().find("COM=" + std::to_string(10 + i)), std::string::npos);
    EXPECT_EQ(port.openPort, 10 + i);
    EXPECT_TRUE(port.open);
  }
}

TEST_F(DialogTest, StoredPortNotListedSelectsNothingButIsTriedOnce) {
  port.present = {2};
  Store(7, "9600,n,8,2");
  Gui::wndSetCOM& d = Open();
  EXPECT_EQ(Entries(DialogAccess::cmbCOMList(d)), Strings{"COM2"});
  EXPECT_EQ(DialogAccess::cmbCOMList(d)->currentIndex(), -1);
  EXPECT_EQ(DialogAccess::cmbCOMList(d)->currentText(), "Выберите порт");
  EXPECT_EQ(port.Since(port.calls.size() - 2), (Strings{"CommPort=7", "Open"}));
  EXPECT_FALSE(port.open);
}

TEST_F(DialogTest, CancelRestoresTheValuesAndReopensThePortInUseBefore) {
  port.present = {1, 5};
  Gui::wndSetCOM& d = Open();
  Pick(1);
  EXPECT_EQ(port.openPort, 5);
  DialogAccess::txt_settings(d)->setText("19200,e,8,1");
  const size_t before = port.calls.size();
  QTest::mouseClick(DialogAccess::Cancel(d), Qt::LeftButton);

  EXPECT_FALSE(d.isVisible());
  EXPECT_FALSE(config.SettingsAccepted);
  EXPECT_EQ(config.PortNumber, 1);
  EXPECT_EQ(config.PortSettings, "9600,n,8,2");
  EXPECT_EQ(port.Since(before), (Strings{"Close", "Settings=9600,n,8,2", "CommPort=1", "Open"}));
  EXPECT_TRUE(port.open);
  EXPECT_EQ(File(), fileText);
  EXPECT_TRUE(statuses.empty());
}

TEST_F(DialogTest, ValidOkStoresBothValuesAndReopensWithThem) {
  port.present = {1, 2};
  Gui::wndSetCOM& d = Open();
  Pick(1);
  DialogAccess::txt_settings(d)->setText("19200,e,8,1");
  QTest::mouseClick(DialogAccess::OK(d), Qt::LeftButton);

  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(config.PortNumber, 2);
  EXPECT_EQ(config.PortSettings, "19200,e,8,1");
  const std::string file = File();
  for (const char* line : {"COM=2", "COMSettings=19200,e,8,1", "MBSLAD=4"})
    EXPECT_NE(file.find(line), std::string::npos) << line;
  EXPECT_TRUE(port.open);
  EXPECT_EQ(port.openPort, 2);
  EXPECT_EQ(port.settings, "19200,e,8,1");
  EXPECT_TRUE(statuses.empty());
}

TEST_F(DialogTest, RefusedSettingsTurnRedAndCloseControlKeepsThemUntilTheReread) {
  port.present = {1};
  port.refused = {"96OO,n,8,2"};
  Gui::wndSetCOM& d = Open();
  DialogAccess::txt_settings(d)->setText("96OO,n,8,2");
  QTest::mouseClick(DialogAccess::OK(d), Qt::LeftButton);

  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(Background(DialogAccess::txt_settings(d)), kRed);
  EXPECT_EQ(File(), fileText);
  EXPECT_TRUE(config.SettingsAccepted);
  EXPECT_EQ(config.PortSettings, "96OO,n,8,2");

  QTest::keyClick(DialogAccess::txt_settings(d), Qt::Key_X);
  EXPECT_EQ(Background(DialogAccess::txt_settings(d)), kWhite);

  const size_t before = port.calls.size();
  d.close();  // the window's close control
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(statuses, Strings{"Порт не выбран или некорректные настройки"});
  EXPECT_EQ(view.shown, (Strings{"Чтение конфигурации", ""}));
  EXPECT_EQ(config.PortSettings, "9600,n,8,2");  // read back from the file
  EXPECT_EQ(port.Since(before), (Strings{"Close", "Settings=96OO,n,8,2", "CommPort=1", "Open"}));
  EXPECT_TRUE(port.open);
}

TEST_F(DialogTest, CancelAfterARefusedOkRestoresTheValuesOfTheLoad) {
  port.present = {1};
  port.refused = {"bad"};
  Gui::wndSetCOM& d = Open();
  DialogAccess::txt_settings(d)->setText("bad");
  QTest::mouseClick(DialogAccess::OK(d), Qt::LeftButton);
  QTest::mouseClick(DialogAccess::Cancel(d), Qt::LeftButton);
  EXPECT_FALSE(config.SettingsAccepted);
  EXPECT_EQ(config.PortSettings, "9600,n,8,2");
  EXPECT_TRUE(statuses.empty());
  EXPECT_TRUE(port.open);
}

TEST_F(DialogTest, EscapeAndEnterInTheTextDoNotCloseTheDialog) {
  port.present = {1};
  Gui::wndSetCOM& d = Open();
  DialogAccess::txt_settings(d)->setFocus();
  QTest::keyClick(DialogAccess::txt_settings(d), Qt::Key_Return);
  QTest::keyClick(&d, Qt::Key_Escape);
  EXPECT_TRUE(d.isVisible());
  EXPECT_FALSE(config.SettingsAccepted);
}

// Through the main window's menu.
using MenuDialogTest = WindowTest;

TEST_F(MenuDialogTest, MenuShowsOneOwnerlessNonModalDialogAndPollingGoesOn) {
  Gui::frm_main& w = Make();
  WriteConfig("[PC config]\nCOM=2\nCOMSettings=9600,n,8,2\n");
  ASSERT_TRUE(w.Load());
  ASSERT_TRUE(Access::Clock(w).isActive());

  Find<QAction>("mnu_settings")->trigger();
  Gui::wndSetCOM* d = Access::SettingsDialog(w);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->isVisible());
  EXPECT_FALSE(d->isModal());
  EXPECT_EQ(d->parentWidget(), nullptr);
  EXPECT_EQ(DialogAccess::cmbCOMList(*d)->currentText(), "COM2");
  const size_t probes = port.calls.size();

  Find<QAction>("mnu_settings")->trigger();  // only brings it to the front
  EXPECT_EQ(Access::SettingsDialog(w), d);
  EXPECT_EQ(port.calls.size(), probes);
  EXPECT_EQ(QApplication::topLevelWidgets().count(static_cast<QWidget*>(d)), 1);

  const size_t sent = port.written.size();
  EXPECT_TRUE(WaitUntil([&] { return port.written.size() >= sent + 2; }));  // the exchange goes on meanwhile
  EXPECT_TRUE(Access::Clock(w).isActive());

  QTest::mouseClick(DialogAccess::Cancel(*d), Qt::LeftButton);
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Access::SettingsDialog(w), nullptr);
  EXPECT_TRUE(port.open);
  EXPECT_EQ(port.openPort, 2);

  Find<QAction>("mnu_settings")->trigger();  // shown anew: created afresh and probing again
  ASSERT_NE(Access::SettingsDialog(w), nullptr);
  EXPECT_GT(port.calls.size(), probes);
}

// The title is rebuilt only when what it shows changed: a port and settings
// stored by OK, or a title that something else put there, show at the next tick.
TEST_F(MenuDialogTest, TheNextTickTitleShowsWhatOkStoredAndNothingElse) {
  Gui::frm_main& w = Running();
  w.Timer1_Timer();
  ASSERT_EQ(w.windowTitle(), "VTK_IO. Тест протокола Modbus. Порт: COM1  9600,n,8,2");

  Find<QAction>("mnu_settings")->trigger();
  Gui::wndSetCOM* d = Access::SettingsDialog(w);
  ASSERT_NE(d, nullptr);
  ASSERT_GE(DialogAccess::cmbCOMList(*d)->findText(QStringLiteral("COM2")), 0);
  DialogAccess::cmbCOMList(*d)->setCurrentIndex(DialogAccess::cmbCOMList(*d)->findText(QStringLiteral("COM2")));
  DialogAccess::txt_settings(*d)->setText(QStringLiteral("19200,e,8,1"));
  QTest::mouseClick(DialogAccess::OK(*d), Qt::LeftButton);
  EXPECT_EQ(w.windowTitle(), "VTK_IO. Тест протокола Modbus. Порт: COM1  9600,n,8,2");  // until the tick
  w.Timer1_Timer();
  EXPECT_EQ(w.windowTitle(), "VTK_IO. Тест протокола Modbus. Порт: COM2  19200,e,8,1");

  w.setWindowTitle(QStringLiteral("другой"));
  w.Timer1_Timer();
  EXPECT_EQ(w.windowTitle(), "VTK_IO. Тест протокола Modbus. Порт: COM2  19200,e,8,1");
}

// Events run between the probes, so a tick that falls due then goes out on the
// port being probed; the dialog settles the port afterwards.
TEST_F(MenuDialogTest, ATickDuringTheProbesSendsOnTheProbedPort) {
  Gui::frm_main& w = Running();
  int32_t portAtTick = -1;
  size_t framesAtTick = 0;
  QTimer::singleShot(0, &w, [&] {
    portAtTick = port.openPort;
    w.Timer1_Timer();
    framesAtTick = port.written.size();
  });
  Find<QAction>("mnu_settings")->trigger();  // probing starts at once, before the event loop runs
  ASSERT_NE(Access::SettingsDialog(w), nullptr);
  EXPECT_EQ(portAtTick, 1);  // the first probe had COM1 open
  EXPECT_EQ(framesAtTick, 1u);
  QTest::mouseClick(DialogAccess::Cancel(*Access::SettingsDialog(w)), Qt::LeftButton);
}

}  // namespace
}  // namespace Tests::Ui
