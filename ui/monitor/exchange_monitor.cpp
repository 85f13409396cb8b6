/*
 * A tool window that records the exchange and shows it while it runs, for a given exchange state
 * and serial port. Its recorder is attached as a tap to both, so requests, replies and raw
 * transport bytes flow into the recorder's journal, counters and timeline. A 50-ms-style refresh
 * timer then pulls from the recorder into the table model, the counters label and the plot.
 * Scrolling follows the newest row until the user scrolls away; the scrolling_ depth marks scrolls
 * the code makes itself, so they are not taken for the user's. The destructor detaches both taps,
 * so the recorder is never written to after the window is gone.
 */
#include "ui/monitor/exchange_monitor.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "config/file_error_text.h"
#include "ui/file_dialog.h"
#include "ui/fit_to_screen.h"
#include "ui/monitor/journal_file.h"
#include "ui/monitor/traffic_model.h"
#include "ui/monitor/traffic_plot.h"

namespace Gui {
namespace {

// Auto-default is off so that Enter in the window never clicks one of these buttons.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  return button;
}

// Microseconds to milliseconds with one decimal, e.g. 12345 becomes "12.3"; no value, as before
// any reply was timed, shows a dash.
QString Ms(std::optional<int32_t> us) { return us ? QString::number(*us / 1000.0, 'f', 1) : QStringLiteral("—"); }

}  // namespace

// The wall offset is taken once: adding it to any recorder time gives wall-clock microseconds,
// which the table and the counters' start time use.
ExchangeMonitor::ExchangeMonitor(const Modbus::Variant& variant, Modbus::ExchangeState& exchange,
                                 Modbus::SerialPort& port, std::function<int64_t()> clockUs, QWidget* parent)
    : QWidget(parent, Qt::Window),
      exchange_(exchange),
      port_(port),
      recorder_(variant, std::move(clockUs)),
      wallOffsetUs_(QDateTime::currentMSecsSinceEpoch() * 1000 - recorder_.NowUs()),
      countersSinceUs_(recorder_.NowUs()) {
  // The lambda asks the port each time, so a change of baud rate after opening is seen; it holds a
  // reference to the port, which must outlive the window.
  recorder_.SetCharacterTime([&port] { return port.CharacterUs(); });
  setObjectName(QStringLiteral("frm_monitor"));
  setWindowTitle(QStringLiteral("Журнал обмена"));

  chk_hide_idle = new QCheckBox(QStringLiteral("Скрыть фоновый опрос"), this);
  chk_hide_idle->setObjectName(QStringLiteral("chk_hide_idle"));
  chk_hide_idle->setToolTip(
      QStringLiteral("Скрыть опрос состояния и запись кода транзакции; ошибки и повторы остаются"));
  cmd_pause = MakeButton(this, "cmd_pause", QStringLiteral("Пауза"));
  cmd_pause->setCheckable(true);
  cmd_clear = MakeButton(this, "cmd_clear", QStringLiteral("Очистить"));
  cmd_save = MakeButton(this, "cmd_save", QStringLiteral("Сохранить…"));
  cmd_reset = MakeButton(this, "cmd_reset", QStringLiteral("Сбросить"));
  cmd_reset->setToolTip(QStringLiteral("Начать счёт и график заново"));

  // The model reads rows straight from the recorder's journal and needs the wall offset, so both
  // must exist before it does.
  model_ = new TrafficModel(recorder_, wallOffsetUs_, this);
  grd_frames = new QTableView(this);
  grd_frames->setObjectName(QStringLiteral("grd_frames"));
  grd_frames->setModel(model_);
  grd_frames->setSelectionBehavior(QAbstractItemView::SelectRows);
  grd_frames->setWordWrap(false);
  grd_frames->setAlternatingRowColors(true);
  grd_frames->verticalHeader()->hide();
  grd_frames->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grd_frames->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  QHeaderView* header = grd_frames->horizontalHeader();
  header->setStretchLastSection(false);
  // A click on a row would make the header bold, and its labels too wide for their columns.
  header->setHighlightSections(false);
  // Widths are counted in digit widths to follow the font and scale, and are never narrower than
  // the header's own label.
  const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
  const int widths[] = {digit * 13, digit * 11, digit * 7, digit * 6, digit * 8, digit * 40, digit * 40, digit * 12};
  for (int c = 0; c < TrafficModel::ColumnCount; ++c)
    grd_frames->setColumnWidth(c, std::max(widths[c], header->sectionSizeHint(c)));
  // Shown once frames come in Modbus TCP headers: a serial line's table is as it was.
  grd_frames->setColumnHidden(TrafficModel::Transaction, true);
  header->setSectionResizeMode(TrafficModel::Meaning, QHeaderView::Stretch);
  QScrollBar* bar = grd_frames->verticalScrollBar();
  // Every scroll-bar change goes to ScrollMoved; only moves made by the user, with scrolling_ at
  // zero, decide whether the table keeps following the end.
  connect(bar, &QScrollBar::valueChanged, this, &ExchangeMonitor::ScrollMoved);
  // New rows widen the range; while following, the bar is moved to the new maximum.
  connect(bar, &QScrollBar::rangeChanged, this, [this](int, int maximum) { ScrollRangeChanged(maximum); });

  lbl_counters = new QLabel(this);
  lbl_counters->setObjectName(QStringLiteral("lbl_counters"));
  lbl_counters->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lbl_counters->setWordWrap(true);
  // New figures several times a second must not relayout the window: the height
  // changes only when the wrapped text needs another line count.
  lbl_counters->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  plot = new TrafficPlot(recorder_.Timeline(), this);
  plot->setObjectName(QStringLiteral("plot"));

  buttons_ = new QGridLayout;
  // The empty, stretching column 1 pushes the buttons in columns 2 to 5 to the right edge.
  buttons_->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons_);
  layout->addWidget(grd_frames, 1);
  layout->addWidget(lbl_counters);
  layout->addWidget(plot);
  PlaceButtons();

  connect(chk_hide_idle, &QCheckBox::toggled, this, &ExchangeMonitor::chk_hide_idle_Toggled);
  connect(cmd_pause, &QPushButton::toggled, this, &ExchangeMonitor::cmd_pause_Toggled);
  connect(cmd_clear, &QPushButton::clicked, this, &ExchangeMonitor::cmd_clear_Click);
  connect(cmd_reset, &QPushButton::clicked, this, &ExchangeMonitor::cmd_reset_Click);
  connect(cmd_save, &QPushButton::clicked, this, &ExchangeMonitor::cmd_save_Click);

  refresh = new QTimer(this);
  refresh->setInterval(kRefreshMs);
  connect(refresh, &QTimer::timeout, this, &ExchangeMonitor::Refresh);
  refresh->start();

  // The taps go on last, once every control the refresh touches exists.
  Modbus::AttachTap(exchange_, recorder_);
  port_.AttachTransportTap(&recorder_);
  ShowTransport();
  FitToScreen();
  Refresh();
}

ExchangeMonitor::~ExchangeMonitor() {
  Modbus::DetachTap(exchange_, recorder_);
  port_.AttachTransportTap(nullptr);
}

// Shows the Transaction column once the recorder has seen transaction numbers, and switches the
// model to round-trip delays when the port goes through a gateway.
void ExchangeMonitor::ShowTransport() {
  QHeaderView* header = grd_frames->horizontalHeader();
  const bool roundTrip = !port_.GatewayName().empty();
  const bool numbers = recorder_.TransactionsSeen();
  // Nothing to do when the model's mode already matches and the column's visibility already
  // matches whether numbers were seen.
  if (roundTrip == model_->RoundTrip() && numbers != header->isSectionHidden(TrafficModel::Transaction)) return;
  model_->SetRoundTrip(roundTrip);
  header->setSectionHidden(TrafficModel::Transaction, !numbers);
  grd_frames->setColumnWidth(TrafficModel::Transaction, std::max(grd_frames->columnWidth(TrafficModel::Transaction),
                                                                 header->sectionSizeHint(TrafficModel::Transaction)));
  FitColumns();
}

void ExchangeMonitor::Refresh() {
  ShowTransport();
  const Monitor::TrafficJournal& journal = recorder_.Journal();
  const int64_t second = recorder_.NowUs() / 1000000;
  // The model is synced when new records came in, or when it shows more rows than the journal
  // holds, as after Очистить.
  if (journal.NextSeq() != shownSeq_ || model_->rowCount() > static_cast<int>(journal.Size())) {
    model_->Sync();
    if (following_) {
      // Raising scrolling_ keeps the automatic scroll to the bottom from being read as a user's
      // scroll.
      ++scrolling_;
      grd_frames->scrollToBottom();
      --scrolling_;
    }
    shownSeq_ = journal.NextSeq();
    ShowCounters();
  } else if (lbl_counters->text().isEmpty()) {
    ShowCounters();
  }
  // The plot moves on only when the whole second changes, not on every refresh.
  if (second != shownSecond_) {
    shownSecond_ = second;
    plot->SetNow(second, countersSinceUs_ / 1000000);
  }
}

void ExchangeMonitor::HideIdle() { chk_hide_idle->setChecked(true); }

// Relays out the rows and, while following, keeps the newest row in view, with the same scrolling_
// guard.
void ExchangeMonitor::LayOutRows() {
  ++scrolling_;
  grd_frames->doItemsLayout();
  if (following_) grd_frames->scrollToBottom();
  --scrolling_;
}

void ExchangeMonitor::ScrollMoved(int value) {
  // Following resumes as soon as the user drags the bar back to its maximum.
  if (scrolling_ == 0) following_ = value >= grd_frames->verticalScrollBar()->maximum();
}

void ExchangeMonitor::ScrollRangeChanged(int maximum) {
  if (!following_) return;
  ++scrolling_;
  grd_frames->verticalScrollBar()->setValue(maximum);
  --scrolling_;
}

void ExchangeMonitor::chk_hide_idle_Toggled(bool hide) {
  // Away from the end, the record at the top stays at the top (or the next one shown).
  const int top = grd_frames->rowAt(0);
  const bool keep = !following_ && top >= 0;
  const uint64_t topSeq = keep ? model_->SeqAt(top) : 0;
  ++scrolling_;
  model_->SetHideIdle(hide);
  grd_frames->doItemsLayout();
  // When that record is hidden or gone and no row maps to it, the view goes to the bottom instead.
  if (keep && model_->RowFrom(topSeq) < model_->rowCount())
    grd_frames->scrollTo(model_->index(model_->RowFrom(topSeq), 0), QAbstractItemView::PositionAtTop);
  else
    grd_frames->scrollToBottom();
  QScrollBar* bar = grd_frames->verticalScrollBar();
  // Following is worked out again from where the view ended up, since the hidden rows changed the
  // range.
  following_ = bar->value() >= bar->maximum();
  --scrolling_;
}

void ExchangeMonitor::ShowCounters() {
  // Lines break between counters, never inside one ("не на свой запрос: 2").
  static const QRegularExpression innerSpace(QStringLiteral("(?<=\\S) (?=\\S)"));
  lbl_counters->setText(CountersText().replace(innerSpace, QStringLiteral("\u00A0")));
  // The width the layout gives the label, known before the layout has run.
  const QMargins margins = layout()->contentsMargins();
  // Uses the window's width minus the layout's margins, but never below 100 pixels, so a window
  // not yet sized gives a usable height.
  const int height = lbl_counters->heightForWidth(std::max(width() - margins.left() - margins.right(), 100));
  // The height is set only when the line count changed, which keeps refreshes from relaying out
  // the window.
  if (height > 0 && height != lbl_counters->height()) lbl_counters->setFixedHeight(height);
}

void ExchangeMonitor::PlaceButtons() {
  QPushButton* const row[] = {cmd_pause, cmd_clear, cmd_save, cmd_reset};
  // The width one row needs: the check box, the layout's margins, five gaps of at least 6 pixels
  // and the four buttons.
  int oneRow = chk_hide_idle->sizeHint().width() + layout()->contentsMargins().left() +
               layout()->contentsMargins().right() + 5 * std::max(buttons_->horizontalSpacing(), 6);
  for (QPushButton* b : row) oneRow += b->sizeHint().width();
  const bool twoRows = width() < oneRow;
  // Skipped when the arrangement is unchanged; count() is 0 on the first call, so the buttons are
  // always placed once.
  if (twoRows == twoRows_ && buttons_->count() > 0) return;
  twoRows_ = twoRows;
  buttons_->removeWidget(chk_hide_idle);
  for (QPushButton* b : row) buttons_->removeWidget(b);
  // Narrow: the check box above, the buttons below at the right.
  buttons_->addWidget(chk_hide_idle, 0, 0, 1, twoRows ? 6 : 1, Qt::AlignLeft);
  for (int i = 0; i < 4; ++i) buttons_->addWidget(row[i], twoRows ? 1 : 0, 2 + i);
}

void ExchangeMonitor::FitToScreen() {
  // As wide as the columns want, within the screen's free area at any scale.
  int columns = 0;
  for (int c = 0; c < TrafficModel::ColumnCount; ++c) columns += grd_frames->columnWidth(c);
  // At least 1120 by 640 pixels, wider when the columns, the frame, the scroll bar and some spare
  // room need it.
  const QSize wanted(
      std::max(1120, columns + 2 * grd_frames->frameWidth() + grd_frames->verticalScrollBar()->sizeHint().width() + 24),
      std::max(640, sizeHint().height()));
  Gui::FitToScreen(*this, wanted);
}

void ExchangeMonitor::FitColumns() {
  // The bytes give way to the meaning in a narrow window, down to half of what is left.
  int others = 0;
  for (int c = 0; c < TrafficModel::ColumnCount; ++c)
    if (c != TrafficModel::Bytes && c != TrafficModel::Meaning) others += grd_frames->columnWidth(c);
  const int room = grd_frames->viewport()->width() - others;
  const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
  // Never narrower than a whole request of 8 bytes (the status poll), with the
  // cell's margins: the room is not known yet when the window first opens.
  const int request = grd_frames->fontMetrics().horizontalAdvance(QStringLiteral("00 00 00 00 00 00 00 00")) + digit;
  // Example: with 600 pixels left the bytes take 300, held between one 8-byte request and 40
  // digits; when a request is wider than 40 digits, it wins.
  grd_frames->setColumnWidth(TrafficModel::Bytes, std::clamp(room / 2, request, std::max(request, digit * 40)));
}

void ExchangeMonitor::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitColumns();
  PlaceButtons();
  // The counters are re-wrapped for the new width only once they have been shown.
  if (!lbl_counters->text().isEmpty()) ShowCounters();
}

QString ExchangeMonitor::CountersText() const {
  const Monitor::TrafficCounters& c = recorder_.Counters();
  int64_t exceptions = 0;
  QStringList codes;
  // The exceptions total is the sum over all codes, and each code is also listed with its own
  // count.
  for (const auto& [code, count] : c.exceptions) {
    exceptions += count;
    codes << QStringLiteral("код %1: %2").arg(code).arg(count);
  }
  const QString since =
      QDateTime::fromMSecsSinceEpoch((countersSinceUs_ + wallOffsetUs_) / 1000).toString(QStringLiteral("hh:mm:ss"));
  QString text = QStringLiteral(
                     "С %1.   Запросов: %2   повторов: %3   ответов: %4   нет ответа: %5   ошибок КС: %6   "
                     "исключений: %7")
                     .arg(since)
                     .arg(c.requests)
                     .arg(c.repeated)
                     .arg(c.good)
                     .arg(c.noAnswer)
                     .arg(c.crcErrors)
                     .arg(exceptions);
  if (!codes.isEmpty()) text += QStringLiteral(" (") + codes.join(QStringLiteral(", ")) + QStringLiteral(")");
  text += QStringLiteral("   не на свой запрос: %1   на предыдущий запрос: %2").arg(c.mismatched).arg(c.late);
  text += QStringLiteral("   поздних ответов: %1   чужих кадров: %2   лишних байтов после ответа: %3")
              .arg(c.lateReplies)
              .arg(c.foreign)
              .arg(c.trailing);
  // The transaction counters appear only once frames with Modbus TCP headers have been seen.
  if (recorder_.TransactionsSeen())
    text += QStringLiteral("   ответов на другую транзакцию: %1   исключений шлюза: %2")
                .arg(c.otherTransaction)
                .arg(c.gatewaySilence);
  // What the delay is measured from, where it is not the request's sending alone.
  const QString delay = model_->RoundTrip() ? QStringLiteral("Задержка ответа (туда и обратно через шлюз), мс")
                        : recorder_.EchoSeen() ? QStringLiteral("Задержка ответа от конца эха запроса, мс")
                                               : QStringLiteral("Задержка ответа, мс");
  text += QStringLiteral("\n%1: минимум %2   медиана %3   максимум %4")
              .arg(delay, Ms(c.delay.MinUs()), Ms(c.delay.MedianUs()), Ms(c.delay.MaxUs()));
  return text;
}

bool ExchangeMonitor::Save(const QString& path) const {
  // SaveJournal returns an error code, so success is the absence of one.
  return !SaveJournal(recorder_, wallOffsetUs_, path, FormatForFile(path));
}

void ExchangeMonitor::cmd_pause_Toggled(bool paused) {
  // While paused the recorder takes nothing in, and the button offers to continue.
  recorder_.SetPaused(paused);
  cmd_pause->setText(paused ? QStringLiteral("Продолжить") : QStringLiteral("Пауза"));
}

void ExchangeMonitor::cmd_clear_Click() {
  recorder_.ClearJournal();
  // The journal is now shorter than the model, which makes Refresh sync the model at once.
  Refresh();
}

void ExchangeMonitor::cmd_reset_Click() {
  recorder_.ResetCounters();
  // Counting restarts now, and the plot is told the new start at once instead of at the next
  // second.
  countersSinceUs_ = recorder_.NowUs();
  ShowCounters();
  plot->SetNow(recorder_.NowUs() / 1000000, countersSinceUs_ / 1000000);
}

void ExchangeMonitor::cmd_save_Click() {
  const QString text = QStringLiteral("Текст (*.txt)");
  const QString csv = QStringLiteral("CSV (*.csv)");
  QString filter = text;
  QString path = AskSaveFileName(this, QStringLiteral("Сохранить журнал обмена"), StartFolder(saveFolder_),
                                 QStringLiteral("журнал_обмена_") +
                                     QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss")) +
                                     QStringLiteral(".txt"),
                                 {text, csv}, &filter);
  if (path.isEmpty()) return;
  // The folder is remembered for the next save in this window.
  saveFolder_ = QFileInfo(path).absolutePath();
  // A name chosen under the CSV filter without the extension gets ".csv", e.g. "log" becomes
  // "log.csv", and the format then follows that final path.
  if (filter == csv && !path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) path += QStringLiteral(".csv");
  if (const std::error_code error = SaveJournal(recorder_, wallOffsetUs_, path, FormatForFile(path)))
    QMessageBox::warning(this, QStringLiteral("Журнал обмена"),
                         QStringLiteral("Не удалось записать файл %1: %2")
                             .arg(path, QString::fromStdString(Module2::FileErrorText(error))));
}

}  // namespace Gui
