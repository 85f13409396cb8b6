#include "ui/monitor/exchange_monitor.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/monitor/journal_file.h"
#include "ui/monitor/traffic_model.h"
#include "ui/monitor/traffic_plot.h"

namespace Gui {
namespace {

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  return button;
}

QString Ms(std::optional<int32_t> us) { return us ? QString::number(*us / 1000.0, 'f', 1) : QStringLiteral("—"); }

}  // namespace

ExchangeMonitor::ExchangeMonitor(const Modbus::Variant& variant, Modbus::ExchangeState& exchange,
                                 std::function<int64_t()> clockUs, QWidget* parent)
    : QWidget(parent, Qt::Window),
      exchange_(exchange),
      recorder_(variant, std::move(clockUs)),
      wallOffsetUs_(QDateTime::currentMSecsSinceEpoch() * 1000 - recorder_.NowUs()),
      countersSinceUs_(recorder_.NowUs()) {
  setObjectName(QStringLiteral("frm_monitor"));
  setWindowTitle(QStringLiteral("Журнал обмена"));
  resize(1120, 640);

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
  grd_frames->horizontalHeader()->setStretchLastSection(false);
  const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
  const int widths[] = {digit * 13, digit * 11, digit * 6, digit * 8, digit * 40, digit * 40, digit * 12};
  for (int c = 0; c < TrafficModel::ColumnCount; ++c) grd_frames->setColumnWidth(c, widths[c]);
  grd_frames->horizontalHeader()->setSectionResizeMode(TrafficModel::Meaning, QHeaderView::Stretch);

  lbl_counters = new QLabel(this);
  lbl_counters->setObjectName(QStringLiteral("lbl_counters"));
  lbl_counters->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // New figures several times a second must not relayout the window.
  lbl_counters->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  lbl_counters->setFixedHeight(lbl_counters->fontMetrics().lineSpacing() * 2 + 4);
  plot = new TrafficPlot(recorder_.Timeline(), this);
  plot->setObjectName(QStringLiteral("plot"));

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(chk_hide_idle);
  buttons->addStretch(1);
  for (QPushButton* b : {cmd_pause, cmd_clear, cmd_save, cmd_reset}) buttons->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(grd_frames, 1);
  layout->addWidget(lbl_counters);
  layout->addWidget(plot);

  connect(chk_hide_idle, &QCheckBox::toggled, this, [this](bool hide) { model_->SetHideIdle(hide); });
  connect(cmd_pause, &QPushButton::toggled, this, &ExchangeMonitor::cmd_pause_Toggled);
  connect(cmd_clear, &QPushButton::clicked, this, &ExchangeMonitor::cmd_clear_Click);
  connect(cmd_reset, &QPushButton::clicked, this, &ExchangeMonitor::cmd_reset_Click);
  connect(cmd_save, &QPushButton::clicked, this, &ExchangeMonitor::cmd_save_Click);

  refresh = new QTimer(this);
  refresh->setInterval(kRefreshMs);
  connect(refresh, &QTimer::timeout, this, &ExchangeMonitor::Refresh);
  refresh->start();

  Modbus::AttachTap(exchange_, recorder_);
  Refresh();
}

ExchangeMonitor::~ExchangeMonitor() { Modbus::DetachTap(exchange_, recorder_); }

void ExchangeMonitor::Refresh() {
  const Monitor::TrafficJournal& journal = recorder_.Journal();
  const int64_t second = recorder_.NowUs() / 1000000;
  if (journal.NextSeq() != shownSeq_ || model_->rowCount() > static_cast<int>(journal.Size())) {
    QScrollBar* bar = grd_frames->verticalScrollBar();
    const bool following = bar->value() >= bar->maximum();
    model_->Sync();
    if (following) grd_frames->scrollToBottom();
    shownSeq_ = journal.NextSeq();
    lbl_counters->setText(CountersText());
  } else if (lbl_counters->text().isEmpty()) {
    lbl_counters->setText(CountersText());
  }
  if (second != shownSecond_) {
    shownSecond_ = second;
    plot->SetNow(second, countersSinceUs_ / 1000000);
  }
}

QString ExchangeMonitor::CountersText() const {
  const Monitor::TrafficCounters& c = recorder_.Counters();
  int64_t exceptions = 0;
  QStringList codes;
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
  text += QStringLiteral("\nЗадержка ответа, мс: минимум %1   медиана %2   максимум %3")
              .arg(Ms(c.delay.MinUs()), Ms(c.delay.MedianUs()), Ms(c.delay.MaxUs()));
  return text;
}

bool ExchangeMonitor::Save(const QString& path) const {
  return SaveJournal(recorder_, wallOffsetUs_, path, FormatForFile(path));
}

void ExchangeMonitor::cmd_pause_Toggled(bool paused) {
  recorder_.SetPaused(paused);
  cmd_pause->setText(paused ? QStringLiteral("Продолжить") : QStringLiteral("Пауза"));
}

void ExchangeMonitor::cmd_clear_Click() {
  recorder_.ClearJournal();
  Refresh();
}

void ExchangeMonitor::cmd_reset_Click() {
  recorder_.ResetCounters();
  countersSinceUs_ = recorder_.NowUs();
  lbl_counters->setText(CountersText());
  plot->SetNow(recorder_.NowUs() / 1000000, countersSinceUs_ / 1000000);
}

void ExchangeMonitor::cmd_save_Click() {
  const QString text = QStringLiteral("Текст (*.txt)");
  const QString csv = QStringLiteral("CSV (*.csv)");
  QString filter = text;
  QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Сохранить журнал обмена"),
      QStringLiteral("журнал_обмена_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss")) +
          QStringLiteral(".txt"),
      text + QStringLiteral(";;") + csv, &filter);
  if (path.isEmpty()) return;
  if (filter == csv && !path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) path += QStringLiteral(".csv");
  if (!Save(path))
    QMessageBox::warning(this, QStringLiteral("Журнал обмена"), QStringLiteral("Не удалось записать файл ") + path);
}

}  // namespace Gui
