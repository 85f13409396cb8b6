// "Журнал обмена" on the real main window with a fake port: what it shows, hides,
// counts and saves, and that it lets go of the exchange when closed.
#include <QCheckBox>
#include <QColor>
#include <QDateTime>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>

#include "exchange/register_requests.h"
#include "exchange/request_ring.h"
#include "tests/ui/main_window/window_fixture.h"
#include "ui/monitor/exchange_monitor.h"
#include "ui/monitor/traffic_model.h"

namespace UiTest {
namespace {

const char* kStatusReply = "01 03 10 00 25 00 00 00 00 00 01 00 00 00 00 01 02 03 0C";

std::string Crc(const char* body) { return Fakes::ToHex(Fakes::WithCrc(Fakes::Hex(body))); }

class MonitorTest : public WindowTest {
 protected:
  Gui::ExchangeMonitor& Open(bool full = true) {
    Running(full);
    window->mnu_monitor_Click();
    EXPECT_NE(window->Monitor(), nullptr);
    return *window->Monitor();
  }
  void Tick() { window->Timer1_Timer(); }
  void Reply(const char* body) {
    port.Queue(Fakes::WithCrc(Fakes::Hex(body)));
    Tick();
  }
  // The table's rows as "direction | bytes | meaning".
  std::vector<std::string> Rows() {
    Gui::ExchangeMonitor& m = *window->Monitor();
    m.Refresh();
    std::vector<std::string> out;
    for (int r = 0; r < m.Model().rowCount(); ++r) {
      out.push_back((m.Model().CellText(r, Gui::TrafficModel::Direction) + " | " +
                     m.Model().CellText(r, Gui::TrafficModel::Bytes) + " | " +
                     m.Model().CellText(r, Gui::TrafficModel::Meaning))
                        .toStdString());
    }
    return out;
  }
  QVariant Colour(int row) {
    auto& model = window->Monitor()->Model();
    return model.data(model.index(row, Gui::TrafficModel::Meaning), Qt::ForegroundRole);
  }
};

TEST_F(MonitorTest, OneMonitorShowsEveryFrameWithItsMeaningAndErrorsStandOut) {
  Gui::ExchangeMonitor& m = Open();
  window->mnu_monitor_Click();  // a second click shows the same window
  EXPECT_EQ(window->findChildren<Gui::ExchangeMonitor*>().size(), 1);
  EXPECT_EQ(m.windowTitle(), "Журнал обмена");
  EXPECT_FALSE(m.isModal());

  Tick();                                                        // the poll goes out
  Reply(kStatusReply);                                           // good; the transaction write goes out
  port.Queue({0x01, 0x06, 0x00, 0xCB, 0x00, 0x01, 0x12, 0x34});  // checksum wrong
  Tick();
  Tick();             // nothing at all
  Reply("01 86 06");  // exception

  const std::string write1 = Crc("01 06 00 CB 00 01");
  EXPECT_EQ(Rows(), (std::vector<std::string>{
                        "запрос | " + Crc("01 03 00 C8 00 08") + " | Чтение регистров 200–207",
                        "ответ | " + Crc(kStatusReply) + " | Ответ: входы 1, 3, 6; версия протокола 1.02, ПО 3.12",
                        "запрос | " + write1 + " | Запись регистра 203 = 1",
                        "ответ | 01 06 00 CB 00 01 12 34 | Несовпадение КС",
                        "запрос | " + write1 + " | Запись регистра 203 = 1 (повтор)",
                        "ответ |  | Нет ответа",
                        "запрос | " + write1 + " | Запись регистра 203 = 1 (повтор)",
                        "ответ | " + Crc("01 86 06") + " | Исключение 6: устройство занято",
                        "запрос | " + Crc("01 03 00 C8 00 08") + " | Чтение регистров 200–207",
                    }));
  EXPECT_EQ(Colour(1), QVariant());
  EXPECT_EQ(Colour(3).value<QColor>(), QColor(Qt::red));
  EXPECT_EQ(Colour(5).value<QColor>(), QColor(Qt::gray));
  EXPECT_EQ(Colour(7).value<QColor>(), QColor(Qt::red));
  // Time of day to the millisecond; a delay for each reply that came.
  const auto& model = m.Model();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$"))
                  .match(model.CellText(0, Gui::TrafficModel::Time))
                  .hasMatch());
  EXPECT_EQ(model.CellText(0, Gui::TrafficModel::Slave), "1");
  EXPECT_EQ(model.CellText(7, Gui::TrafficModel::Function), "134");
  EXPECT_FALSE(model.CellText(1, Gui::TrafficModel::Delay).isEmpty());
  EXPECT_TRUE(model.CellText(0, Gui::TrafficModel::Delay).isEmpty());
  EXPECT_TRUE(model.CellText(5, Gui::TrafficModel::Delay).isEmpty());

  const QString counters = m.CountersText();
  EXPECT_TRUE(
      counters.contains("Запросов: 5   повторов: 2   ответов: 1   нет ответа: 1   ошибок КС: 1   "
                        "исключений: 1 (код 6: 1)"))
      << counters.toStdString();
}

TEST_F(MonitorTest, FilterHidesTheIdleExchangeButKeepsTheUsersRequestsAndEveryError) {
  Gui::ExchangeMonitor& m = Open();
  QTest::mouseClick(m.chk_hide_idle, Qt::LeftButton);
  ASSERT_TRUE(m.chk_hide_idle->isChecked());
  Tick();               // poll: hidden
  Reply(kStatusReply);  // good poll reply: hidden; transaction write: hidden
  Find<QCheckBox>("chk_out", 0)->setChecked(true);
  window->cmd_set_Click();     // the user's request, queued behind nothing
  Reply("01 06 00 CB 00 01");  // good: hidden; the user's write goes out
  Reply("01 10 00 CA 00 01");  // its reply; the poll goes out: hidden
  Tick();                      // no answer to the poll: shown, and its repeat
  Reply("01 83 02");           // an exception to the poll: shown; the transaction write: hidden
  EXPECT_EQ(Rows(), (std::vector<std::string>{
                        "запрос | " + Crc("01 10 00 CA 00 01 02 00 01") + " | Запись выходов: 1",
                        "ответ | " + Crc("01 10 00 CA 00 01") + " | Ответ: выходы записаны",
                        "ответ |  | Нет ответа",
                        "запрос | " + Crc("01 03 00 C8 00 08") + " | Чтение регистров 200–207 (повтор)",
                        "ответ | " + Crc("01 83 02") + " | Исключение 2: недопустимый адрес данных",
                    }));
  QTest::mouseClick(m.chk_hide_idle, Qt::LeftButton);  // everything again
  EXPECT_EQ(Rows().size(), 11u);
}

TEST_F(MonitorTest, PauseClearAndResetDoWhatTheySay) {
  Gui::ExchangeMonitor& m = Open();
  Tick();
  Reply(kStatusReply);
  ASSERT_EQ(Rows().size(), 3u);

  QTest::mouseClick(m.cmd_pause, Qt::LeftButton);
  EXPECT_EQ(m.cmd_pause->text(), "Продолжить");
  Reply("01 06 00 CB 00 01");
  Reply(kStatusReply);
  EXPECT_EQ(Rows().size(), 3u);
  QTest::mouseClick(m.cmd_pause, Qt::LeftButton);
  EXPECT_EQ(m.cmd_pause->text(), "Пауза");
  Reply("01 06 00 CB 00 02");
  EXPECT_EQ(Rows().size(), 5u);

  QTest::mouseClick(m.cmd_reset, Qt::LeftButton);  // counters only
  EXPECT_TRUE(m.CountersText().contains("Запросов: 0   повторов: 0   ответов: 0")) << m.CountersText().toStdString();
  EXPECT_TRUE(m.CountersText().contains("медиана —"));
  EXPECT_EQ(Rows().size(), 5u);
  QTest::mouseClick(m.cmd_clear, Qt::LeftButton);  // rows only
  EXPECT_TRUE(Rows().empty());
  Reply(kStatusReply);
  EXPECT_EQ(Rows().size(), 2u);
  EXPECT_TRUE(m.CountersText().contains("Запросов: 1   повторов: 0   ответов: 1")) << m.CountersText().toStdString();
}

TEST_F(MonitorTest, SavesOneLinePerFrameAsTextOrCsv) {
  const QDateTime opened = QDateTime::currentDateTime();
  Gui::ExchangeMonitor& m = Open();
  Tick();
  Reply(kStatusReply);
  Tick();                                              // no answer
  QTest::mouseClick(m.chk_hide_idle, Qt::LeftButton);  // the file holds the whole journal anyway

  QTemporaryDir dir;
  const QString text = dir.filePath("journal.txt");
  ASSERT_TRUE(m.Save(text));
  const QStringList lines = QString::fromStdString(ReadFile(ToPath(text))).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 5);
  const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"));
  const QStringList first = lines[0].split('\t');
  ASSERT_EQ(first.size(), 5);
  EXPECT_TRUE(iso.match(first[0]).hasMatch()) << first[0].toStdString();
  // On the day the frame went out, at the time of day the table shows for it (the
  // missing answer is the table's first row under the filter).
  const QDateTime sent = QDateTime::fromString(first[0], Qt::ISODateWithMs);
  EXPECT_GE(sent, opened.addSecs(-60)) << first[0].toStdString();
  EXPECT_LE(sent, QDateTime::currentDateTime().addSecs(60)) << first[0].toStdString();
  m.Refresh();
  const QDateTime missing = QDateTime::fromString(lines[3].split('\t')[0], Qt::ISODateWithMs);
  EXPECT_EQ(missing.toString(QStringLiteral("hh:mm:ss.zzz")).toStdString(),
            m.Model().CellText(0, Gui::TrafficModel::Time).toStdString());
  EXPECT_EQ(first.mid(1),
            (QStringList{"запрос", QString::fromStdString(Crc("01 03 00 C8 00 08")), "Чтение регистров 200–207", ""}));
  EXPECT_EQ(lines[1].split('\t')[3], "Ответ: входы 1, 3, 6; версия протокола 1.02, ПО 3.12");
  EXPECT_FALSE(lines[1].split('\t')[4].isEmpty());
  EXPECT_EQ(lines[3].split('\t').mid(1, 3), (QStringList{"ответ", "", "Нет ответа"}));

  const QString csv = dir.filePath("journal.csv");
  ASSERT_TRUE(m.Save(csv));
  const QStringList rows = QString::fromStdString(ReadFile(ToPath(csv))).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(rows.size(), 6);
  EXPECT_EQ(rows[0], "Время;Направление;Байты;Смысл;Задержка, мс");
  // The status reply's meaning holds a semicolon: quoted.
  EXPECT_TRUE(rows[2].contains(";\"Ответ: входы 1, 3, 6; версия протокола 1.02, ПО 3.12\";")) << rows[2].toStdString();

  EXPECT_FALSE(m.Save(dir.filePath("no such folder/journal.txt")));
}

TEST_F(MonitorTest, ClosingLetsGoOfTheExchangeAndTheWireStaysTheSame) {
  Gui::ExchangeMonitor& m = Open();
  EXPECT_NE(Access::Exchange(*window).Tap, nullptr);
  Tick();
  Reply(kStatusReply);
  m.close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(window->Monitor(), nullptr);
  EXPECT_EQ(Access::Exchange(*window).Tap, nullptr);
  Reply("01 06 00 CB 00 01");
  EXPECT_EQ(Written(port),
            (std::vector<std::string>{Crc("01 03 00 C8 00 08"), Crc("01 06 00 CB 00 01"), Crc("01 03 00 C8 00 08")}));
  window->mnu_monitor_Click();  // a new one starts empty
  ASSERT_NE(window->Monitor(), nullptr);
  EXPECT_EQ(window->Monitor()->Model().rowCount(), 0);
}

}  // namespace
}  // namespace UiTest

namespace UiTest {
namespace {

// The table follows the journal in batches while old frames drop out: after any
// mix of frames and refreshes it shows what a table built afresh would show.
TEST(TrafficModelTest, BatchedUpdatesMatchATableBuiltAfresh) {
  for (const bool hideIdle : {false, true}) {
    SCOPED_TRACE(hideIdle);
    Fakes::Engine e;
    Modbus::TrafficRecorder recorder(
        Modbus::kFullVariant, [] { return int64_t{0}; }, 40);
    e.state.Tap = &recorder;
    Gui::TrafficModel model(recorder, 0);
    model.SetHideIdle(hideIdle);
    uint32_t seed = 12345;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int step = 0; step < 400; ++step) {
      switch (next() % 5) {
        case 0: e.Step(); break;  // no answer
        case 1:
          e.port.Queue({0x01, 0x06, 0x00, 0xCB, 0, 0, 0, 0});
          e.Step();
          break;  // checksum wrong
        case 2: e.StepWithReply("01 83 02"); break;
        default: e.StepWithReply("01 10 00 CA 00 01"); break;
      }
      if (next() % 7 == 0) Modbus::PublishReadRegisters(e.state.txQueue, 202, 1);  // a user request
      if (next() % 3 == 0) model.Sync();
      if (step == 250) recorder.ClearJournal();
    }
    model.Sync();
    Gui::TrafficModel fresh(recorder, 0);
    fresh.SetHideIdle(hideIdle);
    ASSERT_EQ(model.rowCount(), fresh.rowCount());
    ASSERT_GT(model.rowCount(), 0);
    for (int r = 0; r < model.rowCount(); ++r) {
      for (int c = 0; c < Gui::TrafficModel::ColumnCount; ++c) ASSERT_EQ(model.CellText(r, c), fresh.CellText(r, c));
    }
  }
}

}  // namespace
}  // namespace UiTest
