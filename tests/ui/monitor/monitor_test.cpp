// "Журнал обмена" on the real main window with a fake port: what it shows, hides,
// counts and saves, and that it lets go of the exchange when closed.
#include <QCheckBox>
#include <QColor>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTest>

#include "exchange/register_requests.h"
#include "exchange/request_ring.h"
#include "exchange/traffic_tap.h"
#include "tests/ui/main_window/window_fixture.h"
#include "tests/ui/scaled_fonts.h"
#include "ui/monitor/exchange_monitor_test_access.h"
#include "ui/monitor/traffic_model.h"

namespace Tests::Ui {
namespace {

const char* kStatusReply = "01 03 10 00 25 00 00 00 00 00 01 00 00 00 00 01 02 03 0C";

std::string Crc(const char* body) { return Tests::Fakes::ToHex(Tests::Fakes::WithCrc(Tests::Fakes::Hex(body))); }

using MonitorAccess = Gui::ExchangeMonitor::TestAccess;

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
    port.Queue(Tests::Fakes::WithCrc(Tests::Fakes::Hex(body)));
    Tick();
  }
  // The table's rows as "direction | bytes | meaning".
  std::vector<std::string> Rows() {
    Gui::ExchangeMonitor& m = *window->Monitor();
    m.Refresh();
    std::vector<std::string> out;
    for (int r = 0; r < MonitorAccess::Model(m).rowCount(); ++r) {
      out.push_back((MonitorAccess::Model(m).CellText(r, Gui::TrafficModel::Direction) + " | " +
                     MonitorAccess::Model(m).CellText(r, Gui::TrafficModel::Bytes) + " | " +
                     MonitorAccess::Model(m).CellText(r, Gui::TrafficModel::Meaning))
                        .toStdString());
    }
    return out;
  }
  QVariant Colour(int row) {
    auto& model = MonitorAccess::Model(*window->Monitor());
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
  const auto& model = MonitorAccess::Model(m);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$"))
                  .match(model.CellText(0, Gui::TrafficModel::Time))
                  .hasMatch());
  EXPECT_EQ(model.CellText(0, Gui::TrafficModel::Slave), "1");
  EXPECT_EQ(model.CellText(7, Gui::TrafficModel::Function), "134");
  EXPECT_FALSE(model.CellText(1, Gui::TrafficModel::Delay).isEmpty());
  EXPECT_TRUE(model.CellText(0, Gui::TrafficModel::Delay).isEmpty());
  EXPECT_TRUE(model.CellText(5, Gui::TrafficModel::Delay).isEmpty());

  const QString counters = MonitorAccess::CountersText(m);
  EXPECT_TRUE(
      counters.contains("Запросов: 5   повторов: 2   ответов: 1   нет ответа: 1   ошибок КС: 1   "
                        "исключений: 1 (код 6: 1)"))
      << counters.toStdString();
  // A serial line has no transaction numbers and no round trip: nothing of a gateway shows.
  EXPECT_TRUE(MonitorAccess::Table(m).isColumnHidden(Gui::TrafficModel::Transaction));
  EXPECT_FALSE(counters.contains("транзакц")) << counters.toStdString();
  EXPECT_TRUE(counters.contains("\nЗадержка ответа, мс: минимум")) << counters.toStdString();
}

TEST_F(MonitorTest, FilterHidesTheIdleExchangeButKeepsTheUsersRequestsAndEveryError) {
  Gui::ExchangeMonitor& m = Open();
  QTest::mouseClick(&MonitorAccess::HideIdle(m), Qt::LeftButton);
  ASSERT_TRUE(MonitorAccess::HideIdle(m).isChecked());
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
  QTest::mouseClick(&MonitorAccess::HideIdle(m), Qt::LeftButton);  // everything again
  EXPECT_EQ(Rows().size(), 11u);
}

TEST_F(MonitorTest, PauseClearAndResetDoWhatTheySay) {
  Gui::ExchangeMonitor& m = Open();
  Tick();
  Reply(kStatusReply);
  ASSERT_EQ(Rows().size(), 3u);

  QTest::mouseClick(&MonitorAccess::Pause(m), Qt::LeftButton);
  EXPECT_EQ(MonitorAccess::Pause(m).text(), "Продолжить");
  Reply("01 06 00 CB 00 01");
  Reply(kStatusReply);
  EXPECT_EQ(Rows().size(), 3u);
  QTest::mouseClick(&MonitorAccess::Pause(m), Qt::LeftButton);
  EXPECT_EQ(MonitorAccess::Pause(m).text(), "Пауза");
  Reply("01 06 00 CB 00 02");
  EXPECT_EQ(Rows().size(), 5u);

  QTest::mouseClick(&MonitorAccess::Reset(m), Qt::LeftButton);  // counters only
  EXPECT_TRUE(MonitorAccess::CountersText(m).contains("Запросов: 0   повторов: 0   ответов: 0"))
      << MonitorAccess::CountersText(m).toStdString();
  EXPECT_TRUE(MonitorAccess::CountersText(m).contains("медиана —"));
  EXPECT_EQ(Rows().size(), 5u);
  QTest::mouseClick(&MonitorAccess::Clear(m), Qt::LeftButton);  // rows only
  EXPECT_TRUE(Rows().empty());
  Reply(kStatusReply);
  EXPECT_EQ(Rows().size(), 2u);
  EXPECT_TRUE(MonitorAccess::CountersText(m).contains("Запросов: 1   повторов: 0   ответов: 1"))
      << MonitorAccess::CountersText(m).toStdString();
}

TEST_F(MonitorTest, SavesOneLinePerFrameAsTextOrCsv) {
  const QDateTime opened = QDateTime::currentDateTime();
  Gui::ExchangeMonitor& m = Open();
  Tick();
  Reply(kStatusReply);
  Tick();                                                          // no answer
  QTest::mouseClick(&MonitorAccess::HideIdle(m), Qt::LeftButton);  // the file holds the whole journal anyway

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
            MonitorAccess::Model(m).CellText(0, Gui::TrafficModel::Time).toStdString());
  EXPECT_EQ(first.mid(1),
            (QStringList{"запрос", QString::fromStdString(Crc("01 03 00 C8 00 08")), "Чтение регистров 200–207", ""}));
  EXPECT_EQ(lines[1].split('\t')[3], "Ответ: входы 1, 3, 6; версия протокола 1.02, ПО 3.12");
  EXPECT_FALSE(lines[1].split('\t')[4].isEmpty());
  EXPECT_EQ(lines[3].split('\t').mid(1, 3), (QStringList{"ответ", "", "Нет ответа"}));

  const QString csv = dir.filePath("journal.csv");
  ASSERT_TRUE(m.Save(csv));
  // For a Russian spreadsheet: the UTF-8 mark first, ";" between fields, a decimal comma.
  const std::string bytes = ReadFile(ToPath(csv));
  ASSERT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  const QStringList rows = QString::fromUtf8(bytes.substr(3)).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(rows.size(), 6);
  EXPECT_EQ(rows[0], "Время;Направление;Байты;Смысл;Задержка, мс");
  EXPECT_TRUE(QRegularExpression(QStringLiteral(";≤?\\d+,\\d$")).match(rows[2]).hasMatch()) << rows[2].toStdString();
  EXPECT_EQ(rows[2].count(';'), 5);  // four separators and one inside the quoted meaning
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
  EXPECT_EQ(MonitorAccess::Model(*window->Monitor()).rowCount(), 0);
}

// The view follows the newest frame, through filter toggles, resizes, clicks and
// clears, until the user scrolls away from the end; back at the end it follows again.
TEST_F(MonitorTest, TheViewFollowsTheNewestFrameUnlessTheUserScrolledUp) {
  Gui::ExchangeMonitor& m = Open();
  QTableView& table = MonitorAccess::Table(m);
  QScrollBar& bar = *table.verticalScrollBar();
  // n steps; every fifth also queues a user's read, so the filter leaves rows too.
  const auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      if (i % 5 == 0) Modbus::PublishReadRegisters(Access::Exchange(*window).txQueue, 202, 1);
      Reply(i % 2 == 0 ? kStatusReply : "01 06 00 CB 00 01");
    }
    m.Refresh();
    QCoreApplication::processEvents();
  };
  // The newest row is the last one the viewport shows.
  const auto newestShown = [&] {
    return table.rowAt(table.viewport()->height() - 2) == MonitorAccess::Model(m).rowCount() - 1;
  };
  const auto topSeq = [&] { return MonitorAccess::Model(m).SeqAt(table.rowAt(0)); };
  Tick();
  frames(150);
  ASSERT_GT(bar.maximum(), 0);
  EXPECT_TRUE(newestShown());

  for (int i = 0; i < 2; ++i) {
    QTest::mouseClick(&MonitorAccess::HideIdle(m), Qt::LeftButton);
    frames(4);
    EXPECT_TRUE(newestShown()) << "filter " << i;
  }
  m.resize(m.width() - 120, m.height() - 150);
  frames(4);
  EXPECT_TRUE(newestShown());
  m.resize(m.width() + 200, m.height() + 100);
  QCoreApplication::processEvents();
  EXPECT_TRUE(newestShown());
  const QRect lastRow = table.visualRect(MonitorAccess::Model(m).index(MonitorAccess::Model(m).rowCount() - 3, 1));
  QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, lastRow.center());  // a click on a row is no scroll
  frames(4);
  EXPECT_TRUE(newestShown());

  bar.setValue(bar.maximum() / 2);  // the user scrolls up: the rows stay put
  const uint64_t top = topSeq();
  const QString countersBefore = MonitorAccess::CountersText(m);
  frames(6);
  EXPECT_EQ(topSeq(), top);
  EXPECT_NE(MonitorAccess::CountersText(m), countersBefore);       // while the counters go on
  QTest::mouseClick(&MonitorAccess::HideIdle(m), Qt::LeftButton);  // the top row: the next one shown
  QCoreApplication::processEvents();
  EXPECT_GE(topSeq(), top);
  EXPECT_FALSE(newestShown());
  QTest::mouseClick(&MonitorAccess::HideIdle(m), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_GE(topSeq(), top);
  EXPECT_FALSE(newestShown());

  QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                    table.visualRect(MonitorAccess::Model(m).index(table.rowAt(0), 1)).center());
  QTest::keyClick(&table, Qt::Key_End, Qt::ControlModifier);  // back at the end: following again
  frames(6);
  EXPECT_TRUE(newestShown());
  bar.setValue(0);
  frames(2);
  EXPECT_FALSE(newestShown());
  bar.setValue(bar.maximum());  // the scroll bar dragged to the end
  frames(2);
  EXPECT_TRUE(newestShown());
  QTest::mouseClick(&MonitorAccess::Clear(m), Qt::LeftButton);
  frames(100);
  EXPECT_TRUE(newestShown());
}

// Replies out of turn: one whose address or function is not its request's, and a
// late one that began within the repeat of its request, sooner than any answer to
// the repeat could (9600 baud: 11.5 ms for the write); its delay runs from the send
// it answers.
// A frame that cannot answer the request on the line is never taken: it is a row
// of its own, violet, shown under the filter, and counted apart.
TEST_F(MonitorTest, FramesOutOfTurnAreRowsOfTheirOwnColouredAndCountedApart) {
  Gui::ExchangeMonitor& m = Open();
  port.characterUs = 1146;
  QTest::mouseClick(&MonitorAccess::HideIdle(m), Qt::LeftButton);
  Tick();                      // the poll (function 3) goes out
  Reply("01 06 00 CB 00 CC");  // a write's reply to the poll: foreign; the poll goes unanswered
  Reply(kStatusReply);         // a true answer to the repeated poll: hidden
  const std::vector<std::string> rows = Rows();
  ASSERT_GE(rows.size(), 1u);
  EXPECT_EQ(rows[0], "ответ | " + Crc("01 06 00 CB 00 CC") + " | Чужой кадр, не принят: Ответ: регистр 203 = 204");
  EXPECT_EQ(Colour(0).value<QColor>(), Gui::AnomalyColour());
  const QString counters = MonitorAccess::CountersText(m);
  EXPECT_TRUE(counters.contains(QStringLiteral("чужих кадров: 1"))) << counters.toStdString();
}

// An adapter that echoes: the step drops its copy of every request, and the journal
// says so once, in the table (under the filter too) and in both saved files.
TEST_F(MonitorTest, AnEchoingAdapterIsNotedOnceInTheTableAndTheSavedJournal) {
  Gui::ExchangeMonitor& m = Open();
  QTest::mouseClick(&MonitorAccess::HideIdle(m), Qt::LeftButton);
  Tick();  // the poll goes out
  for (int i = 0; i < 4; ++i) {
    const std::vector<uint8_t> sent = port.written.back();
    port.Queue(sent);  // the echo, then the reply (a write's repeats the request)
    port.Queue(sent[1] == 0x03 ? Tests::Fakes::WithCrc(Tests::Fakes::Hex(kStatusReply)) : sent);
    Tick();
  }
  ASSERT_EQ(port.written.size(), 5u) << "every reply was taken, behind its echo";
  const std::string note = "Адаптер возвращает отправленные байты (эхо); они отбрасываются";
  EXPECT_EQ(Rows(), (std::vector<std::string>{"примечание |  | " + note}));
  EXPECT_TRUE(MonitorAccess::CountersText(m).contains("ответов: 4 ")) << MonitorAccess::CountersText(m).toStdString();

  QTemporaryDir dir;
  ASSERT_TRUE(m.Save(dir.filePath("journal.txt")));
  ASSERT_TRUE(m.Save(dir.filePath("journal.csv")));
  const QString text = QString::fromStdString(ReadFile(ToPath(dir.filePath("journal.txt"))));
  const QString csv = QString::fromStdString(ReadFile(ToPath(dir.filePath("journal.csv"))));
  EXPECT_EQ(text.count(QString::fromStdString(note)), 1);
  EXPECT_TRUE(text.contains(QString::fromStdString("\tпримечание\t\t" + note + "\t\n"))) << text.toStdString();
  EXPECT_EQ(csv.count(QString::fromStdString(note)), 1);
  EXPECT_TRUE(csv.contains(QString::fromStdString(";примечание;;\"" + note + "\";\n"))) << csv.toStdString();
}

// The monitor scaled as at 120, 144 and 192 dpi (its fonts grown, on the offscreen
// screen of 800 x 600): within the screen's free area, every button and label whole,
// and the header the same before and after a click on a row.
TEST_F(MonitorTest, FitsTheScreenAndShowsItsTextsWholeAtEveryScale) {
  Running(true);
  AtEveryScale([this](int) {
    window->mnu_monitor_Click();
    Gui::ExchangeMonitor& m = *window->Monitor();
    QCoreApplication::processEvents();
    const QRect area = m.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(m.frameGeometry()))
        << m.frameGeometry().width() << "x" << m.frameGeometry().height() << " min " << m.minimumSizeHint().height()
        << " lbl " << MonitorAccess::Counters(m).height() << " tbl "
        << MonitorAccess::Table(m).minimumSizeHint().height() << " plot " << MonitorAccess::Plot(m).height() << " hide "
        << MonitorAccess::HideIdle(m).y() << " pause " << MonitorAccess::Pause(m).y();
    for (QWidget* w : std::initializer_list<QWidget*>{&MonitorAccess::HideIdle(m), &MonitorAccess::Pause(m),
                                                      &MonitorAccess::Clear(m), &MonitorAccess::SaveButton(m),
                                                      &MonitorAccess::Reset(m)}) {
      EXPECT_TRUE(m.rect().contains(QRect(w->mapTo(&m, QPoint(0, 0)), w->size()))) << w->objectName().toStdString();
      EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString();
    }
    QLabel& counters = MonitorAccess::Counters(m);
    EXPECT_GE(counters.height(), counters.heightForWidth(counters.width()));
    QTableView& table = MonitorAccess::Table(m);
    QHeaderView& header = *table.horizontalHeader();
    for (int c = 0; c < Gui::TrafficModel::ColumnCount; ++c) {
      if (c == Gui::TrafficModel::Meaning) continue;  // it takes what the others leave
      EXPECT_GE(header.sectionSize(c), header.sectionSizeHint(c)) << c;
    }
    Tick();
    Reply(kStatusReply);
    m.Refresh();
    QCoreApplication::processEvents();
    // The bytes column shows a whole status request, not its first bytes and "…".
    const QString request = MonitorAccess::Model(m).CellText(0, Gui::TrafficModel::Bytes);
    ASSERT_EQ(request.size(), 23) << request.toStdString();  // 8 bytes
    const int margins = 2 * (table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1);
    EXPECT_GE(table.visualRect(MonitorAccess::Model(m).index(0, Gui::TrafficModel::Bytes)).width() - margins,
              table.fontMetrics().horizontalAdvance(request));
    const QImage before = header.grab().toImage();
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                      table.visualRect(MonitorAccess::Model(m).index(0, 1)).center());
    ASSERT_TRUE(table.selectionModel()->isRowSelected(0));
    EXPECT_EQ(header.grab().toImage(), before);
    m.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  });
}

// Precise arrival stamps are wanted only while someone reads them: the monitor
// open, or a check under way; otherwise the port's watch thread may sleep.
TEST_F(MonitorTest, ArrivalStampsAreWantedOnlyWhileTheMonitorIsOpen) {
  Running(true);
  Tick();
  EXPECT_FALSE(port.stampsWanted);
  window->mnu_monitor_Click();
  Tick();
  EXPECT_TRUE(port.stampsWanted);
  window->Monitor()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Tick();
  EXPECT_FALSE(port.stampsWanted);
}

}  // namespace
}  // namespace Tests::Ui

namespace Tests::Ui {
namespace {

// The table follows the journal in batches while old frames drop out: after any
// mix of frames and refreshes it shows what a table built afresh would show.
TEST(TrafficModelTest, BatchedUpdatesMatchATableBuiltAfresh) {
  for (const bool hideIdle : {false, true}) {
    SCOPED_TRACE(hideIdle);
    Tests::Fakes::Engine e;
    Monitor::TrafficRecorder recorder(
        Modbus::kFullVariant, [] { return int64_t{0}; }, 40);
    Modbus::AttachTap(e.state, recorder);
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
}  // namespace Tests::Ui
