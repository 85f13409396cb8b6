/*
 * Runs a check of the controller, or a search for it, in one window. AfterStep moves whichever is
 * running one step forward; Tap hands the exchange the matching traffic tap. When a check ends,
 * CheckFinished builds the record, stamps its header, puts its row in the registers and reloads an
 * open register view. Refresh redraws everything from state_, record_ and note_, and enables the
 * controls by Busy. PlaceButtons reflows the three button groups into as few rows as the width
 * allows.
 */
#include "ui/check/check_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <string>

#include "config/check_settings.h"
#include "config/config_file.h"
#include "ui/check/check_button.h"
#include "ui/check/check_line.h"
#include "ui/check/check_progress.h"
#include "ui/check/check_prompt_panel.h"
#include "ui/check/check_record_actions.h"
#include "ui/check/check_record_pdf.h"
#include "ui/check/check_register_sinks.h"
#include "ui/check/check_register_view.h"
#include "ui/check/check_search_run.h"
#include "ui/check/check_steps_table.h"
#include "ui/check/verdict_colour.h"
#include "ui/fit_to_screen.h"

namespace Gui {
namespace {

// The line label is redrawn twice a second while the window is shown, so it follows the current
// port settings and address without needing a signal.
constexpr int kLineWatchMs = 500;
constexpr int kGroupGap = 12;  // between groups of buttons

// maxChars bounds what a scanner or a person can type into the field.
QLineEdit* MakeField(QWidget* parent, const char* name, const std::string& text, int maxChars) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(QString::fromLatin1(name));
  field->setMaxLength(maxChars);
  field->setText(QString::fromStdString(text));
  return field;
}

}  // namespace

CheckWindow::CheckWindow(CheckWindowLinks links, QWidget* parent)
    : QWidget(parent, Qt::Window), links_(std::move(links)) {
  setObjectName(QStringLiteral("frm_check"));
  setWindowTitle(QStringLiteral("Проверка контроллера"));
  // Both taps exist for the window's whole life; Tap chooses between them by search_.running.
  checkTap_ = std::make_unique<Check::OwnRequestsTap>(state_.own, links_.clockUs);
  searchTap_ = std::make_unique<Check::SearchTap>(search_, links_.exchange.txQueue, links_.clockUs);
  BuildLayout();
  lineWatch_ = new QTimer(this);
  lineWatch_->setInterval(kLineWatchMs);
  connect(lineWatch_, &QTimer::timeout, this, &CheckWindow::ShowLine);
  // Everything is filled in before sizing, so the sizes account for the real texts.
  Refresh();
  FitToScreen();
}

CheckWindow::~CheckWindow() = default;

void CheckWindow::BuildLayout() {
  // The operator and serial number saved at the last start fill the fields.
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

  grd_steps = MakeStepsTable(this);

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

  // The panel owns the prompt's widgets; the window only copies their pointers under its own
  // names.
  prompt_ = std::make_unique<PromptPanel>(this);
  frm_prompt = prompt_->frame;
  lbl_prompt = prompt_->text;
  lbl_prompt_time = prompt_->time;
  cmd_yes = prompt_->yes;
  cmd_no = prompt_->no;
  cmd_skip = prompt_->skip;

  lbl_verdict = new QLabel(this);
  lbl_verdict->setObjectName(QStringLiteral("lbl_verdict"));
  QFont verdictFont = lbl_verdict->font();
  // Shows the verdict at one and a half times the normal size.
  verdictFont.setPointSizeF(verdictFont.pointSizeF() * 1.5);
  verdictFont.setBold(true);
  lbl_verdict->setFont(verdictFont);
  auto* verdictRow = new QHBoxLayout;
  verdictRow->addWidget(new QLabel(QStringLiteral("Заключение:"), this));
  verdictRow->addWidget(lbl_verdict, 1);

  cmd_start = MakeCheckButton(this, "cmd_start", QStringLiteral("Начать"));
  cmd_stop = MakeCheckButton(this, "cmd_stop", QStringLiteral("Остановить"));
  cmd_search = MakeCheckButton(this, "cmd_search", QStringLiteral("Поиск контроллера"));
  cmd_search->setToolTip(QStringLiteral("Опросить адреса 1–127 при текущих настройках порта"));
  chk_all_speeds = new QCheckBox(QStringLiteral("на всех скоростях"), this);
  chk_all_speeds->setObjectName(QStringLiteral("chk_all_speeds"));
  chk_all_speeds->setToolTip(QStringLiteral("Искать и на других распространённых скоростях"));
  cmd_save = MakeCheckButton(this, "cmd_save", QStringLiteral("Сохранить протокол…"));
  cmd_print = MakeCheckButton(this, "cmd_print", QStringLiteral("Печать"));
  cmd_register = MakeCheckButton(this, "cmd_register", QStringLiteral("Журнал проверок"));
  cmd_register->setToolTip(QStringLiteral("Проверки, записанные в журнал проверок, от последней"));
  // Stays empty until PlaceButtons fills it, from FitToScreen or resizeEvent.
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
  // A barcode scanner types the serial number and Enter: that starts the check.
  connect(txt_serial, &QLineEdit::returnPressed, this, &CheckWindow::cmd_start_Click);
  connect(cmd_stop, &QPushButton::clicked, this, &CheckWindow::cmd_stop_Click);
  connect(cmd_search, &QPushButton::clicked, this, &CheckWindow::cmd_search_Click);
  connect(cmd_yes, &QPushButton::clicked, this, &CheckWindow::cmd_yes_Click);
  connect(cmd_no, &QPushButton::clicked, this, &CheckWindow::cmd_no_Click);
  connect(cmd_skip, &QPushButton::clicked, this, &CheckWindow::cmd_skip_Click);
  connect(cmd_save, &QPushButton::clicked, this, &CheckWindow::cmd_save_Click);
  connect(cmd_print, &QPushButton::clicked, this, &CheckWindow::cmd_print_Click);
  connect(cmd_register, &QPushButton::clicked, this, &CheckWindow::cmd_register_Click);
}

// Each group's width from its size hints. Starting at −spacing gives n widgets n−1 gaps: 80 and
// 100 px with spacing 6 give 186.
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

// The layout spacing on both sides plus kGroupGap.
int CheckWindow::ButtonGap() const { return 2 * std::max(0, layout()->spacing()) + kGroupGap; }

// Fills rows greedily. For example, room 500, widths 186, 200 and 250, gap 24: 186+24+200 = 410
// fits on the first row; adding 24+250 would not, so the rows are {2, 1}.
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
  // An unchanged split skips the rebuild, which would otherwise happen on every resize.
  if (rows == buttonRows_) return;
  buttonRows_ = rows;
  // Deleting the layout items leaves the buttons alone, since they are children of the window.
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
      // The record's group is pushed to the right edge by a stretch; other groups in a row are
      // kept kGroupGap apart.
      if (g == groups.size() - 1) {
        row->addStretch(1);
      } else if (i > 0) {
        row->addSpacing(kGroupGap);
      }
      for (QWidget* w : groups[g]) row->addWidget(w);
    }
    // A row without the last group ends with a stretch, so its groups stay at the left.
    if (g < groups.size()) row->addStretch(1);
    buttons_->addLayout(row);
  }
}

// PlaceButtons runs first, with the width the window will get (never more than the screen's free
// area), so the height is judged with the right number of button rows.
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

// Reflows the buttons for every new width.
void CheckWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceButtons(width());
}

// Refreshes the line once, then keeps it current until the window is hidden.
void CheckWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  ShowLine();
  lineWatch_->start();
}

// No polling while hidden.
void CheckWindow::hideEvent(QHideEvent* event) {
  lineWatch_->stop();
  QWidget::hideEvent(event);
}

// The search has priority, matching AfterStep.
Modbus::TrafficTap& CheckWindow::Tap() {
  if (search_.running) return *searchTap_;
  return *checkTap_;
}

// The clock counts in microseconds; the check works in milliseconds.
int64_t CheckWindow::NowMs() const { return links_.clockUs() / 1000; }

bool CheckWindow::Busy() const { return search_.running || Check::CheckBusy(state_); }

// A running search moves one address per step. Otherwise only a busy check advances; an idle
// window does nothing.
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
  // changed_ is set when a check finishes, and that calls for a full redraw; otherwise only the
  // progress and the prompt's count-down are updated.
  if (changed_) {
    Refresh();
  } else {
    // The link step's exchanges and the prompt's count-down move without news.
    ShowProgress();
    prompt_->ShowTime(state_.prompt, links_.clockUs());
  }
}

// Refused while busy, when the port is not usable, or at address 0. Each refusal leaves a note and
// starts nothing.
void CheckWindow::cmd_start_Click() {
  if (Busy()) return;
  if (const QString refusal = PortRefusal(links_.port, links_.config); !refusal.isEmpty()) {
    note_ = QStringLiteral("Проверка не начата: ") + refusal;
    Refresh();
    return;
  }
  if (links_.slaveAddress() == 0) {
    note_ = QStringLiteral("Проверка не начата: адрес 0 широковещательный, на него контроллер не отвечает");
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
  // The previous record is dropped once the new run has begun, so Refresh shows an empty verdict.
  record_.reset();
  note_.clear();
  Refresh();
}

// Cancels a search, or asks a running check to stop; anything else only redraws.
void CheckWindow::cmd_stop_Click() {
  if (search_.running) {
    Check::SearchLink link{links_.exchange, links_.port};
    Check::CancelSearch(search_, link);
    note_ = QStringLiteral("Поиск отменён");
  } else if (Check::CheckBusy(state_)) {
    // The progress reached is taken before stopping, so the bar can show where the check was
    // stopped.
    stoppedAtUnits_ = ProgressUnits(state_, links_.variant.hasAnalogPanel, stoppedAtUnits_);
    Check::CheckLink link = Link();
    Check::StopCheck(state_, link, NowMs());
    // When StopCheck leaves the check busy (it is still switching outputs off), AfterStep calls
    // CheckFinished later.
    if (!Check::CheckBusy(state_)) CheckFinished();
  }
  Refresh();
}

void CheckWindow::cmd_search_Click() {
  if (Busy()) return;
  if (const QString refusal = PortRefusal(links_.port, links_.config); !refusal.isEmpty()) {
    note_ = QStringLiteral("Поиск не начат: ") + refusal;
    Refresh();
    return;
  }
  Check::SearchLink link{links_.exchange, links_.port};
  // Through a gateway the serial speed is the gateway's own: the addresses only.
  const bool allSpeeds = chk_all_speeds->isChecked() && !links_.port.SpeedIsElsewhere();
  // With no configured port settings the search starts from an empty string.
  BeginSearch(search_, link, links_.config.PortSettings.value_or(std::string()), allSpeeds);
  note_.clear();
  Refresh();
}

void CheckWindow::Answer(Check::Answer answer) {
  // An answer with no prompt waiting, or one the panel refuses, is dropped.
  if (!prompt_->TakeAnswer(state_.prompt)) return;
  Check::AnswerPrompt(state_, answer);
  Refresh();
}

void CheckWindow::cmd_yes_Click() { Answer(Check::Answer::Yes); }
void CheckWindow::cmd_no_Click() { Answer(Check::Answer::No); }
void CheckWindow::cmd_skip_Click() { Answer(Check::Answer::Skip); }

// The order matters. The record is made from the stamped header, its row goes into the registers,
// and only then is an open register view reloaded, so it shows the new row.
void CheckWindow::CheckFinished() {
  Check::RecordHeader header =
      RecordHeaderNow(links_.variant, txt_operator->text().trimmed().toStdString(),
                      txt_serial->text().trimmed().toStdString(), links_.config, links_.slaveAddress());
  StampRecordHeader(header, links_.configDir);
  // Through a gateway the record names it and its framing beside the COM number.
  if (const std::string gateway = links_.port.GatewayName(); !gateway.empty()) header.port += " (" + gateway + ")";
  record_ = Check::MakeRecord(state_, header);
  // The switching off never acknowledged (the port gone, the link lost): say which
  // outputs may still be on at the controller.
  note_.clear();
  if (const std::string left = Check::OutputsMaybeOnText(state_.own); !left.empty())
    note_ = (record_->stopped ? QStringLiteral("Проверка прервана; ") : QStringLiteral("Проверка завершена; ")) +
            QString::fromStdString(left);
  if (const QString trouble = PutInRegisters(*record_, links_.configDir); !trouble.isEmpty())
    note_ += (note_.isEmpty() ? QString() : QStringLiteral("; ")) + trouble;
  // The next unit's serial number comes from a scanner: it replaces this one.
  txt_serial->selectAll();
  txt_serial->setFocus();
  // A hidden or never-opened view is left alone; it reads afresh when shown.
  if (registerView_ != nullptr && registerView_->isVisible()) registerView_->Reload();
  // Makes AfterStep run a full Refresh.
  changed_ = true;
}

std::filesystem::path CheckWindow::RegisterPath() const { return RegisterPathIn(links_.configDir); }

// Clears the run, its record, the prompt and the stop mark.
void CheckWindow::ForgetResults() {
  state_ = Check::CheckState{};
  record_.reset();
  prompt_->Forget();
  stoppedAtUnits_ = 0;
}

void CheckWindow::SearchFinished() {
  if (!search_.found) {
    note_ = SearchEndNote(search_);
    Refresh();
    return;
  }
  const Check::SearchFound found = *search_.found;
  // With no record there is nothing to forget; results are dropped only when the found address or
  // settings differ from the record's.
  if (FoundAnotherUnit(found, record_)) ForgetResults();
  // The found address is selected even when it belongs to the unit already checked.
  links_.selectAddress(found.address);
  note_ = SearchEndNote(search_);
  if (found.newSettings) {
    // The port now runs where the controller answered; whether the configuration
    // keeps that is the user's choice.
    links_.config.PortSettings = found.settings;
    OfferFoundSettings(this, links_.boxes, links_.saveConfig, found.settings);
  }
  Refresh();
}

// Returns false when there is no record.
bool CheckWindow::SaveRecord(const QString& file) { return record_ && WriteRecordPdf(*record_, file); }

QString CheckWindow::DefaultRecordPath() const {
  return DefaultRecordPathIn(links_.configDir, record_ ? &*record_ : nullptr);
}

void CheckWindow::cmd_save_Click() {
  if (!record_) return;
  SaveRecordAs(this, DefaultRecordPath(), links_.configDir, links_.boxes, [this](const QString& file) {
    // A UTF-16 path, so file names outside ASCII survive.
    return WriteRecordPdfFile(*record_, std::filesystem::path(file.toStdU16String()));
  });
}

// The returned view is kept, so CheckFinished can reload it.
void CheckWindow::cmd_register_Click() { registerView_ = ShowRegister(registerView_, RegisterPath(), this); }

void CheckWindow::cmd_print_Click() {
  if (record_) PrintRecord(this, *record_);
}

void CheckWindow::Refresh() {
  // Cleared first, so a later AfterStep draws only progress until news comes again.
  changed_ = false;
  ShowLine();
  ShowStepRows(*grd_steps, ShownSteps(state_, links_.variant.hasAnalogPanel));
  prompt_->Show(state_, links_.clockUs());
  ShowProgress();
  const bool busy = Busy();
  // The verdict shows only for a finished record, never during a run.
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
  // Saving and printing need a record and an idle window.
  cmd_save->setEnabled(record_.has_value() && !busy);
  cmd_print->setEnabled(record_.has_value() && !busy);
}

void CheckWindow::ShowProgress() {
  if (search_.running) {
    // While a search runs, the bar shows the search instead of the check.
    ShowSearchProgress(*prg_check, *lbl_progress, search_);
    return;
  }
  ShowCheckProgress(*prg_check, *lbl_progress, state_, links_.variant.hasAnalogPanel, stoppedAtUnits_,
                    {note_, record_ ? &*record_ : nullptr});
}

void CheckWindow::ShowLine() { lbl_line->setText(LineText(links_.config, links_.slaveAddress())); }

void CheckWindow::closeEvent(QCloseEvent* event) {
  // Closing cancels a search or asks a check to stop, exactly as the stop button does.
  cmd_stop_Click();
  QWidget::closeEvent(event);
}

}  // namespace Gui
