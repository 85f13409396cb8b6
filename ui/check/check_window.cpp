#include "ui/check/check_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <iterator>
#include <string>

#include "config/check_settings.h"
#include "config/config_file.h"
#include "exchange/request_ring.h"
#include "ui/check/check_record_pdf.h"
#include "ui/check/check_register_view.h"
#include "ui/check/verdict_colour.h"
#include "ui/file_dialog.h"
#include "ui/fit_to_screen.h"

namespace Gui {
namespace {

constexpr int kStepColumn = 0;
constexpr int kVerdictColumn = 1;
constexpr int kValuesColumn = 2;
constexpr int kUnitsPerStep = 100;
constexpr int kLineWatchMs = 500;
constexpr int kGroupGap = 12;  // between groups of buttons

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  return button;
}

QLineEdit* MakeField(QWidget* parent, const char* name, const std::string& text, int maxChars) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(QString::fromLatin1(name));
  field->setMaxLength(maxChars);
  field->setText(QString::fromStdString(text));
  return field;
}

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The measured values in one line, as the record prints them, then the note.
QString ValuesText(const Check::StepResult& step) {
  QString text = QString::fromStdString(Check::MeasuresText(step));
  // A fault the values already show ("Выход 2, 20 мА: не подтверждено") is not said twice.
  for (const QString& part : Text(step.note).split(QStringLiteral("; "), Qt::SkipEmptyParts)) {
    if (!text.contains(part)) text += (text.isEmpty() ? QString() : QStringLiteral("; ")) + part;
  }
  return text;
}

bool Finished(const Check::StepResult& step) {
  return step.verdict != Check::Verdict::Pending && step.verdict != Check::Verdict::Running;
}

// Whole seconds left, rounded up: 30 when the prompt appears, 1 in its last second.
int64_t SecondsLeft(int64_t deadlineMs, int64_t nowUs) {
  const int64_t leftUs = deadlineMs * 1000 - nowUs;
  return leftUs <= 0 ? 0 : (leftUs + 999'999) / 1'000'000;
}

}  // namespace

CheckWindow::CheckWindow(CheckWindowLinks links, QWidget* parent)
    : QWidget(parent, Qt::Window), links_(std::move(links)) {
  setObjectName(QStringLiteral("frm_check"));
  setWindowTitle(QStringLiteral("Проверка контроллера"));
  checkTap_ = std::make_unique<Check::OwnRequestsTap>(state_.own, links_.clockUs);
  searchTap_ = std::make_unique<Check::OwnRequestsTap>(search_.own, links_.clockUs);
  BuildLayout();
  lineWatch_ = new QTimer(this);
  lineWatch_->setInterval(kLineWatchMs);
  connect(lineWatch_, &QTimer::timeout, this, &CheckWindow::ShowLine);
  Refresh();
  FitToScreen();
}

CheckWindow::~CheckWindow() = default;

void CheckWindow::BuildLayout() {
  const Module2::CheckSettings saved = Module2::ReadCheckSettings(Module2::ConfigFilePath(links_.configDir));
  txt_operator = MakeField(this, "txt_operator", saved.operatorName, kMaxFieldChars);
  txt_serial = MakeField(this, "txt_serial", saved.serialNumber, kMaxFieldChars);
  auto* identity = new QHBoxLayout;
  identity->addWidget(new QLabel(QStringLiteral("Оператор:"), this));
  identity->addWidget(txt_operator, 3);
  identity->addSpacing(12);
  identity->addWidget(new QLabel(QStringLiteral("Заводской номер:"), this));
  identity->addWidget(txt_serial, 2);
  lbl_line = new QLabel(this);
  lbl_line->setObjectName(QStringLiteral("lbl_line"));
  lbl_line->setToolTip(QStringLiteral("Порт, его настройки и адрес устройства, с которыми пойдёт проверка"));

  grd_steps = new QTableWidget(0, 3, this);
  grd_steps->setObjectName(QStringLiteral("grd_steps"));
  grd_steps->setHorizontalHeaderLabels(
      {QStringLiteral("Шаг"), QStringLiteral("Результат"), QStringLiteral("Значения")});
  grd_steps->verticalHeader()->hide();
  grd_steps->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grd_steps->setSelectionMode(QAbstractItemView::NoSelection);
  grd_steps->setFocusPolicy(Qt::NoFocus);
  grd_steps->setWordWrap(true);
  // The values take what the step's name and verdict leave.
  grd_steps->horizontalHeader()->setSectionResizeMode(kStepColumn, QHeaderView::ResizeToContents);
  grd_steps->horizontalHeader()->setSectionResizeMode(kVerdictColumn, QHeaderView::ResizeToContents);
  grd_steps->horizontalHeader()->setSectionResizeMode(kValuesColumn, QHeaderView::Stretch);
  grd_steps->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

  prg_check = new QProgressBar(this);
  prg_check->setObjectName(QStringLiteral("prg_check"));
  prg_check->setTextVisible(false);
  lbl_progress = new QLabel(this);
  lbl_progress->setObjectName(QStringLiteral("lbl_progress"));
  // A long note wraps rather than widening the window.
  lbl_progress->setWordWrap(true);
  auto* progress = new QHBoxLayout;
  progress->addWidget(prg_check, 1);
  progress->addWidget(lbl_progress, 1);

  frm_prompt = new QGroupBox(QStringLiteral("Указание оператору"), this);
  frm_prompt->setObjectName(QStringLiteral("frm_prompt"));
  lbl_prompt = new QLabel(frm_prompt);
  lbl_prompt->setObjectName(QStringLiteral("lbl_prompt"));
  lbl_prompt->setWordWrap(true);
  QFont big = lbl_prompt->font();
  big.setPointSizeF(big.pointSizeF() * 1.25);
  big.setBold(true);
  lbl_prompt->setFont(big);
  lbl_prompt->setMinimumHeight(QFontMetrics(big).lineSpacing() * 2);
  lbl_prompt_time = new QLabel(frm_prompt);
  lbl_prompt_time->setObjectName(QStringLiteral("lbl_prompt_time"));
  cmd_yes = MakeButton(frm_prompt, "cmd_yes", QStringLiteral("Да"));
  cmd_no = MakeButton(frm_prompt, "cmd_no", QStringLiteral("Нет"));
  cmd_skip = MakeButton(frm_prompt, "cmd_skip", QStringLiteral("Пропустить"));
  auto* answers = new QHBoxLayout;
  answers->addWidget(lbl_prompt_time, 1);
  for (QPushButton* b : {cmd_yes, cmd_no, cmd_skip}) answers->addWidget(b);
  frm_prompt->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  auto* prompt = new QVBoxLayout(frm_prompt);
  prompt->addWidget(lbl_prompt);
  prompt->addLayout(answers);

  lbl_verdict = new QLabel(this);
  lbl_verdict->setObjectName(QStringLiteral("lbl_verdict"));
  QFont verdictFont = lbl_verdict->font();
  verdictFont.setPointSizeF(verdictFont.pointSizeF() * 1.5);
  verdictFont.setBold(true);
  lbl_verdict->setFont(verdictFont);
  auto* verdictRow = new QHBoxLayout;
  verdictRow->addWidget(new QLabel(QStringLiteral("Заключение:"), this));
  verdictRow->addWidget(lbl_verdict, 1);

  cmd_start = MakeButton(this, "cmd_start", QStringLiteral("Начать"));
  cmd_stop = MakeButton(this, "cmd_stop", QStringLiteral("Остановить"));
  cmd_search = MakeButton(this, "cmd_search", QStringLiteral("Поиск контроллера"));
  cmd_search->setToolTip(QStringLiteral("Опросить адреса 1–127 при текущих настройках порта"));
  chk_all_speeds = new QCheckBox(QStringLiteral("на всех скоростях"), this);
  chk_all_speeds->setObjectName(QStringLiteral("chk_all_speeds"));
  chk_all_speeds->setToolTip(QStringLiteral("Искать и на других распространённых скоростях"));
  cmd_save = MakeButton(this, "cmd_save", QStringLiteral("Сохранить протокол…"));
  cmd_print = MakeButton(this, "cmd_print", QStringLiteral("Печать"));
  cmd_register = MakeButton(this, "cmd_register", QStringLiteral("Журнал проверок"));
  cmd_register->setToolTip(QStringLiteral("Проверки, записанные в журнал проверок, от последней"));
  buttons_ = new QVBoxLayout;

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(identity);
  layout->addWidget(lbl_line);
  layout->addWidget(grd_steps, 1);
  layout->addLayout(progress);
  layout->addWidget(frm_prompt);
  layout->addLayout(verdictRow);
  layout->addLayout(buttons_);

  connect(cmd_start, &QPushButton::clicked, this, &CheckWindow::cmd_start_Click);
  connect(cmd_stop, &QPushButton::clicked, this, &CheckWindow::cmd_stop_Click);
  connect(cmd_search, &QPushButton::clicked, this, &CheckWindow::cmd_search_Click);
  connect(cmd_yes, &QPushButton::clicked, this, &CheckWindow::cmd_yes_Click);
  connect(cmd_no, &QPushButton::clicked, this, &CheckWindow::cmd_no_Click);
  connect(cmd_skip, &QPushButton::clicked, this, &CheckWindow::cmd_skip_Click);
  connect(cmd_save, &QPushButton::clicked, this, &CheckWindow::cmd_save_Click);
  connect(cmd_print, &QPushButton::clicked, this, &CheckWindow::cmd_print_Click);
  connect(cmd_register, &QPushButton::clicked, this, &CheckWindow::cmd_register_Click);
}

std::vector<int> CheckWindow::ButtonGroupWidths() const {
  std::vector<int> widths;
  const int spacing = std::max(0, layout()->spacing());
  for (const auto& group : ButtonGroups()) {
    int wide = -spacing;
    for (QWidget* w : group) wide += w->sizeHint().width() + spacing;
    widths.push_back(wide);
  }
  return widths;
}

std::array<std::vector<QWidget*>, 3> CheckWindow::ButtonGroups() const {
  // The run, the search, and the record's at the right.
  return {{{cmd_start, cmd_stop}, {cmd_search, chk_all_speeds}, {cmd_register, cmd_save, cmd_print}}};
}

int CheckWindow::ButtonGap() const { return 2 * std::max(0, layout()->spacing()) + kGroupGap; }

void CheckWindow::PlaceButtons(int width) {
  // The groups in order, as many to a row as the width takes.
  const QMargins margins = layout()->contentsMargins();
  const int room = width - margins.left() - margins.right();
  std::vector<int> rows;
  int used = 0;
  for (const int wide : ButtonGroupWidths()) {
    if (!rows.empty() && used + ButtonGap() + wide <= room) {
      ++rows.back();
      used += ButtonGap() + wide;
    } else {
      rows.push_back(1);
      used = wide;
    }
  }
  if (rows == buttonRows_) return;
  buttonRows_ = rows;
  while (QLayoutItem* row = buttons_->takeAt(0)) {
    if (QLayout* inner = row->layout()) {
      while (QLayoutItem* item = inner->takeAt(0)) delete item;
    }
    delete row;
  }
  const auto groups = ButtonGroups();
  size_t g = 0;
  for (const int count : rows) {
    auto* row = new QHBoxLayout;
    for (int i = 0; i < count; ++i, ++g) {
      if (g == groups.size() - 1) {
        row->addStretch(1);
      } else if (i > 0) {
        row->addSpacing(kGroupGap);
      }
      for (QWidget* w : groups[g]) row->addWidget(w);
    }
    if (g < groups.size()) row->addStretch(1);
    buttons_->addLayout(row);
  }
}

void CheckWindow::FitToScreen() {
  // Wide enough for a step's values on a few lines and the buttons in one row,
  // within the screen's free area.
  const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
  const QMargins margins = layout()->contentsMargins();
  int oneRow = margins.left() + margins.right();
  for (const int wide : ButtonGroupWidths()) oneRow += wide + ButtonGap();
  const QSize wanted(std::max(digit * 110, oneRow), fontMetrics().lineSpacing() * 40);
  PlaceButtons(std::min(wanted.width(), ScreenRoom(*this).width()));
  Gui::FitToScreen(*this, wanted);
}

void CheckWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceButtons(width());
}

void CheckWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  ShowLine();
  lineWatch_->start();
}

void CheckWindow::hideEvent(QHideEvent* event) {
  lineWatch_->stop();
  QWidget::hideEvent(event);
}

Modbus::TrafficTap& CheckWindow::Tap() { return search_.running ? *searchTap_ : *checkTap_; }

int64_t CheckWindow::NowMs() const { return links_.clockUs() / 1000; }

bool CheckWindow::Busy() const { return search_.running || Check::CheckBusy(state_); }

void CheckWindow::AfterStep() {
  if (search_.running) {
    Check::SearchLink link{links_.exchange, links_.port};
    Check::AdvanceSearch(search_, link);
    if (!search_.running) SearchFinished();
    ShowProgress();  // one address a step
    return;
  }
  if (!Check::CheckBusy(state_)) return;
  Check::CheckLink link = Link();
  Check::AdvanceCheck(state_, link, NowMs());
  if (!Check::CheckBusy(state_)) CheckFinished();
  if (changed_) {
    Refresh();
  } else {
    // The link step's exchanges and the prompt's count-down move without news.
    ShowProgress();
    ShowPromptTime();
  }
}

QString CheckWindow::PortName() const { return QStringLiteral("COM%1").arg(links_.config.PortNumber); }

QString CheckWindow::PortRefusal() {
  if (links_.port.PortOpen()) return {};
  // As the main window opens it: the settings, the port, then the opening.
  Modbus::PortResult result = links_.port.SetSettings(links_.config.PortSettings);
  if (result == Modbus::PortResult::Ok) result = links_.port.SetCommPort(links_.config.PortNumber);
  if (result == Modbus::PortResult::Ok) result = links_.port.SetPortOpen(true);
  switch (result) {
    case Modbus::PortResult::Ok: return {};
    case Modbus::PortResult::PortInUse: return QStringLiteral("порт %1 занят").arg(PortName());
    case Modbus::PortResult::SettingsRejected:
      return QStringLiteral("порт %1 не принимает настройки %2")
          .arg(PortName(), QString::fromStdString(links_.config.PortSettings.value_or(std::string())));
    default: return QStringLiteral("порт %1 не открывается").arg(PortName());
  }
}

void CheckWindow::cmd_start_Click() {
  if (Busy()) return;
  if (const QString refusal = PortRefusal(); !refusal.isEmpty()) {
    note_ = QStringLiteral("Проверка не начата: ") + refusal;
    Refresh();
    return;
  }
  const Module2::CheckSettings identity{
      txt_operator->text().trimmed().toStdString(), txt_serial->text().trimmed().toStdString(), {}};
  // Stored when a check starts, not at every key: the file is written seldom.
  (void)Module2::SaveCheckIdentity(Module2::ConfigFilePath(links_.configDir), identity);
  Check::CheckOptions options;
  options.attended = true;
  options.analogOutputs = links_.variant.hasAnalogPanel;
  Check::StartCheck(state_, options, NowMs());
  record_.reset();
  note_.clear();
  Refresh();
}

void CheckWindow::cmd_stop_Click() {
  if (search_.running) {
    Check::SearchLink link{links_.exchange, links_.port};
    Check::CancelSearch(search_, link);
    note_ = QStringLiteral("Поиск отменён");
  } else if (Check::CheckBusy(state_)) {
    stoppedAtUnits_ = ProgressUnits();
    Check::CheckLink link = Link();
    Check::StopCheck(state_, link, NowMs());
    if (!Check::CheckBusy(state_)) CheckFinished();
  }
  Refresh();
}

void CheckWindow::cmd_search_Click() {
  if (Busy()) return;
  if (const QString refusal = PortRefusal(); !refusal.isEmpty()) {
    note_ = QStringLiteral("Поиск не начат: ") + refusal;
    Refresh();
    return;
  }
  // What waits in the ring is for the address that does not answer: its head would
  // go out again on every step, without end, and hold the search back. The first
  // probes are queued at once, so that no idle poll to that address comes first.
  Modbus::DropPending(links_.exchange);
  // Through a gateway the serial speed is the gateway's own: the addresses only.
  const bool allSpeeds = chk_all_speeds->isChecked() && !links_.port.SpeedIsElsewhere();
  Check::StartSearch(search_, {links_.config.PortSettings.value_or(std::string()), allSpeeds});
  Check::SearchLink link{links_.exchange, links_.port};
  Check::AdvanceSearch(search_, link);
  note_.clear();
  Refresh();
}

void CheckWindow::Answer(Check::Answer answer) {
  if (!state_.prompt || Answered(*state_.prompt)) return;
  // One answer a prompt: a second click before the check moves on would be taken
  // for the same reading again.
  answered_ = *state_.prompt;
  Check::AnswerPrompt(state_, answer);
  Refresh();
}

bool CheckWindow::Answered(const Check::Prompt& prompt) const {
  return answered_ && answered_->text == prompt.text && answered_->deadlineMs == prompt.deadlineMs;
}

void CheckWindow::cmd_yes_Click() { Answer(Check::Answer::Yes); }
void CheckWindow::cmd_no_Click() { Answer(Check::Answer::No); }
void CheckWindow::cmd_skip_Click() { Answer(Check::Answer::Skip); }

void CheckWindow::CheckFinished() {
  Check::RecordHeader header;
  header.dateTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
  header.program = links_.variant.hasAnalogPanel ? "vtk_ravu_test" : "vtk_io_test";
  header.programVersion = VTK_PROGRAM_VERSION;
  header.operatorName = txt_operator->text().trimmed().toStdString();
  header.serialNumber = txt_serial->text().trimmed().toStdString();
  header.port = "COM" + std::to_string(links_.config.PortNumber);
  // Through a gateway the record names it and its framing beside the COM number.
  if (const std::string gateway = links_.port.GatewayName(); !gateway.empty()) header.port += " (" + gateway + ")";
  header.settings = links_.config.PortSettings.value_or(std::string());
  header.address = links_.slaveAddress();
  record_ = Check::MakeRecord(state_, header);
  if (!Check::AppendToRegister(RegisterPath(), *record_))
    note_ = QStringLiteral("Журнал проверок не записан: файл недоступен");
  if (registerView_ != nullptr && registerView_->isVisible()) registerView_->Reload();
  changed_ = true;
}

std::filesystem::path CheckWindow::RegisterPath() const {
  return links_.configDir / std::filesystem::path(reinterpret_cast<const char8_t*>(Check::kRegisterFileName));
}

void CheckWindow::ForgetResults() {
  state_ = Check::CheckState{};
  record_.reset();
  answered_.reset();
  stoppedAtUnits_ = 0;
}

void CheckWindow::SearchFinished() {
  if (!search_.found) {
    note_ = search_.cancelled ? QStringLiteral("Поиск отменён") : QStringLiteral("Контроллер не найден");
    Refresh();
    return;
  }
  const Check::SearchFound found = *search_.found;
  if (record_ && (found.address != record_->header.address || found.settings != record_->header.settings))
    ForgetResults();
  links_.selectAddress(found.address);
  const QString where = QStringLiteral("адрес %1, %2").arg(found.address).arg(QString::fromStdString(found.settings));
  note_ = QStringLiteral("Контроллер найден: ") + where;
  if (found.newSettings) {
    // The port now runs where the controller answered; whether the configuration
    // keeps that is the user's choice, asked outside the exchange tick.
    links_.config.PortSettings = found.settings;
    QMetaObject::invokeMethod(
        this,
        [this, found] {
          const std::string text = "Контроллер отвечает при настройках порта " + found.settings +
                                   ".\r\nСохранить эти настройки в конфигурации?";
          if (links_.boxes.AskYesNo("Поиск контроллера", text) == Module2::Answer::Yes) links_.saveConfig();
        },
        Qt::QueuedConnection);
  }
  Refresh();
}

bool CheckWindow::SaveRecord(const QString& file) { return record_ && WriteRecordPdf(*record_, file); }

QString CheckWindow::DefaultRecordPath() const {
  const Module2::CheckSettings saved = Module2::ReadCheckSettings(Module2::ConfigFilePath(links_.configDir));
  const QString folder = StartFolder(QString::fromStdString(saved.recordFolder));
  const std::string name = record_ ? Check::RecordFileName(*record_) : std::string("протокол.pdf");
  return QDir(folder).filePath(QString::fromStdString(name));
}

void CheckWindow::cmd_save_Click() {
  if (!record_) return;
  const QFileInfo proposed(DefaultRecordPath());
  QString file = AskSaveFileName(this, QStringLiteral("Сохранить протокол"), proposed.path(), proposed.fileName(),
                                 {QStringLiteral("PDF (*.pdf)")}, nullptr);
  if (file.isEmpty()) return;
  if (!file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) file += QStringLiteral(".pdf");
  while (!SaveRecord(file)) {
    const std::string text = "Не удалось записать файл " + QFileInfo(file).fileName().toStdString();
    if (links_.boxes.AskError(Module2::Buttons::RetryCancel, "Ошибка записи протокола", text) != Module2::Answer::Retry)
      return;
  }
  (void)Module2::SaveRecordFolder(Module2::ConfigFilePath(links_.configDir),
                                  QFileInfo(file).absolutePath().toStdString());
}

void CheckWindow::cmd_register_Click() {
  if (registerView_ == nullptr) {
    registerView_ = new CheckRegisterView(RegisterPath(), this);
  } else {
    registerView_->Reload();
  }
  registerView_->show();
  registerView_->raise();
  registerView_->activateWindow();
}

void CheckWindow::cmd_print_Click() {
  if (!record_) return;
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(QString::fromUtf8(Check::kRecordTitle));
  QPrintDialog dialog(&printer, this);
  dialog.setWindowTitle(QStringLiteral("Печать протокола"));
  if (dialog.exec() != QDialog::Accepted) return;
  QTextDocument document;
  FillRecordDocument(document, *record_);
  document.print(&printer);
}

void CheckWindow::Refresh() {
  changed_ = false;
  ShowLine();
  ShowSteps();
  ShowPrompt();
  ShowProgress();
  const bool busy = Busy();
  if (record_ && !busy) {
    lbl_verdict->setText(QString::fromStdString(Check::OverallText(*record_)));
    QPalette palette = lbl_verdict->palette();
    palette.setColor(QPalette::WindowText, VerdictColour(record_->overall));
    lbl_verdict->setPalette(palette);
  } else {
    lbl_verdict->setText(QString());
  }
  cmd_start->setEnabled(!busy);
  cmd_stop->setEnabled(busy);
  cmd_search->setEnabled(!busy);
  chk_all_speeds->setEnabled(!busy);
  txt_operator->setEnabled(!busy);
  txt_serial->setEnabled(!busy);
  cmd_save->setEnabled(record_.has_value() && !busy);
  cmd_print->setEnabled(record_.has_value() && !busy);
}

bool CheckWindow::Shown(Check::StepId id) const { return id != Check::StepId::Analog || links_.variant.hasAnalogPanel; }

int CheckWindow::ShownStepCount() const {
  return static_cast<int>(std::ranges::count_if(Check::kAllSteps, [this](Check::StepId id) { return Shown(id); }));
}

int CheckWindow::ProgressUnits() const {
  // A stopped check stays where it was stopped: its skipped steps were not done.
  if (state_.stopped) return stoppedAtUnits_;
  int units = 0;
  for (const Check::StepResult& step : state_.steps) {
    if (!Shown(step.id)) continue;
    if (Finished(step)) {
      units += kUnitsPerStep;
    } else if (step.verdict == Check::Verdict::Running && step.id == Check::StepId::Link) {
      // Its exchanges are most of a check's time.
      const int32_t planned = std::max(1, state_.options.recipe.exchanges);
      units +=
          static_cast<int>(int64_t{kUnitsPerStep} * std::clamp(Check::LinkExchangesMade(state_), 0, planned) / planned);
    }
  }
  return units;
}

void CheckWindow::ShowProgress() {
  if (search_.running) {
    prg_check->setRange(Check::kSearchFirstAddress - 1, Check::kSearchLastAddress);
    prg_check->setValue(std::clamp(search_.nextAddress - 1, 0, Check::kSearchLastAddress));
    lbl_progress->setText(QString::fromStdString(Check::SearchProgressText(search_)) + QStringLiteral(", ") +
                          QString::fromStdString(Check::SearchSpeedText(search_)));
    return;
  }
  const int total = ShownStepCount();
  prg_check->setRange(0, total * kUnitsPerStep);
  prg_check->setValue(ProgressUnits());
  // The step under way, numbered among those shown.
  int number = 0;
  const Check::StepResult* current = nullptr;
  for (const Check::StepResult& step : state_.steps) {
    if (!Shown(step.id)) continue;
    ++number;
    if (step.verdict == Check::Verdict::Running) {
      current = &step;
      break;
    }
  }
  if (state_.running && current != nullptr) {
    QString text = QStringLiteral("Шаг %1 из %2: %3").arg(number).arg(total).arg(Text(Check::StepName(current->id)));
    if (current->id == Check::StepId::Link)
      text +=
          QStringLiteral(", обмен %1 из %2").arg(Check::LinkExchangesMade(state_)).arg(state_.options.recipe.exchanges);
    lbl_progress->setText(text);
  } else if (Check::CheckBusy(state_)) {
    lbl_progress->setText(QStringLiteral("Выключение выходов"));
  } else if (!note_.isEmpty()) {
    lbl_progress->setText(note_);
  } else if (record_) {
    lbl_progress->setText(record_->stopped ? QStringLiteral("Проверка прервана")
                                           : QStringLiteral("Проверка завершена"));
  } else {
    lbl_progress->setText(QString());
  }
}

void CheckWindow::ShowLine() {
  QString text = links_.config.PortNumber > 0 ? QStringLiteral("Порт ") + PortName() : QStringLiteral("Порт не выбран");
  if (const auto& settings = links_.config.PortSettings; settings && !settings->empty())
    text += QStringLiteral(" (%1)").arg(QString::fromStdString(*settings));
  text += QStringLiteral(", адрес %1").arg(links_.slaveAddress());
  lbl_line->setText(text);
}

void CheckWindow::ShowSteps() {
  // Before the first check the list shows the steps to come.
  std::vector<Check::StepResult> rows;
  if (state_.steps.empty()) {
    for (Check::StepId id : Check::kAllSteps)
      if (Shown(id)) rows.push_back({id, Check::Verdict::Pending, {}, {}});
  } else {
    std::ranges::copy_if(state_.steps, std::back_inserter(rows),
                         [this](const Check::StepResult& step) { return Shown(step.id); });
  }
  grd_steps->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const Check::StepResult& step = rows[static_cast<size_t>(r)];
    const QString cells[] = {Text(Check::StepName(step.id)), Text(Check::VerdictText(step.verdict)), ValuesText(step)};
    for (int c = 0; c < 3; ++c) {
      QTableWidgetItem* item = grd_steps->item(r, c);
      if (item == nullptr) {
        item = new QTableWidgetItem;
        grd_steps->setItem(r, c, item);
      }
      if (item->text() != cells[c]) item->setText(cells[c]);
    }
    QTableWidgetItem* verdict = grd_steps->item(r, kVerdictColumn);
    const QColor colour = VerdictColour(step.verdict);
    verdict->setForeground(colour.isValid() ? QBrush(colour) : QBrush());
    QFont font = verdict->font();
    font.setBold(step.verdict == Check::Verdict::Failed);
    verdict->setFont(font);
  }
}

void CheckWindow::ShowPrompt() {
  const std::optional<Check::Prompt>& prompt = state_.prompt;
  if (!prompt || !Answered(*prompt)) answered_.reset();
  // Only a check under way asks anything: otherwise the results have its room.
  frm_prompt->setVisible(Check::CheckBusy(state_));
  frm_prompt->setEnabled(prompt.has_value() && !answered_);
  lbl_prompt->setText(prompt ? Text(prompt->text) : QString());
  cmd_yes->setVisible(!prompt || prompt->yesNo);
  cmd_no->setVisible(!prompt || prompt->yesNo);
  cmd_skip->setVisible(!prompt || prompt->skip);
  ShowPromptTime();
}

void CheckWindow::ShowPromptTime() {
  const std::optional<Check::Prompt>& prompt = state_.prompt;
  if (prompt && prompt->deadlineMs > 0) {
    lbl_prompt_time->setText(QStringLiteral("Осталось %1 с").arg(SecondsLeft(prompt->deadlineMs, links_.clockUs())));
  } else {
    lbl_prompt_time->setText(QString());
  }
}

void CheckWindow::closeEvent(QCloseEvent* event) {
  cmd_stop_Click();
  QWidget::closeEvent(event);
}

}  // namespace Gui
