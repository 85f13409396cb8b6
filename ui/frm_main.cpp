#include "ui/frm_main.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <span>

#include "check/check_engine.h"
#include "config/config_io.h"
#include "exchange/exchange_step.h"
#include "exchange/reconnect.h"
#include "exchange/status_texts.h"
#include "exchange/tap_fanout.h"
#include "exchange/user_requests.h"
#include "memory/block_passes.h"
#include "memory/memory_requests.h"
#include "memory/param_table.h"
#include "port/monotonic_clock.h"
#include "ui/check/check_window.h"
#include "ui/monitor/exchange_monitor.h"
#include "ui/window_fonts.h"
#include "ui/window_geometry.h"
#include "ui/wndSetCOM.h"

namespace Gui {
namespace {

constexpr int kSlaveItems = 128;
constexpr int kInitialSlaveIndex = 1;
constexpr const char* kNoValueText = "-";

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry,
                  Qt::Alignment align = Qt::AlignLeft) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFont(SansFont(kLabelPoints));
  label->setAlignment(align | Qt::AlignTop);
  label->setGeometry(geometry);
  return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, const QRect& geometry) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setFont(SansFont(kLabelPoints));
  button->setAutoDefault(false);
  button->setGeometry(geometry);
  return button;
}

QGroupBox* MakeFrame(QWidget* parent, const char* name, const QString& title, const QRect& geometry) {
  auto* frame = new QGroupBox(title, parent);
  frame->setObjectName(QString::fromLatin1(name));
  frame->setFont(SansFont(kTitlePoints));
  frame->setGeometry(geometry);
  return frame;
}

// A one-pixel horizontal line in the window text colour from x1 to x2 at y. It is
// a filled strip rather than the style's HLine, which in a one-pixel box drew
// nothing at 120 and 144 dpi.
QFrame* MakeLine(QWidget* parent, const char* name, const Twips& twips, int x1, int x2, int y) {
  auto* line = new QFrame(parent);
  line->setObjectName(QString::fromLatin1(name));
  line->setFrameShape(QFrame::NoFrame);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::WindowText));
  line->setPalette(palette);
  line->setAutoFillBackground(true);
  const int left = twips.ToPixels(x1);
  line->setGeometry(left, twips.ToPixels(y), twips.ToPixels(x2) - left + 1, 1);
  return line;
}

// An input indicator: green when its background is opaque, the frame's colour
// when transparent; single border, centred caption.
QLabel* MakeIndicator(QWidget* parent, int index, const QRect& geometry) {
  auto* label = new QLabel(QString::number(index + 1), parent);
  label->setObjectName(QStringLiteral("lbl_eds"));
  label->setProperty("Index", index);
  label->setFont(SansFont(kTitlePoints));
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setFrameShape(QFrame::Box);
  label->setFrameShadow(QFrame::Plain);
  label->setLineWidth(1);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, QColor::fromRgb(Math::kColorGreen));
  label->setPalette(palette);
  label->setAutoFillBackground(true);
  label->setGeometry(geometry);
  return label;
}

QCheckBox* MakeOutputSwitch(QWidget* parent, int index, const QRect& geometry) {
  auto* box = new QCheckBox(QString::number(index + 1), parent);
  box->setObjectName(QStringLiteral("chk_out"));
  box->setProperty("Index", index);
  box->setFont(DefaultFont());
  box->setGeometry(geometry);
  return box;
}

}  // namespace

frm_main::frm_main(const Modbus::Variant& variant, Modbus::SerialPort& port, Module2::MessageBoxes& boxes,
                   std::filesystem::path programDir, ExtraPanelFactory panel, QWidget* parent)
    : QMainWindow(parent),
      variant_(variant),
      port_(port),
      boxes_(boxes),
      programDir_(std::move(programDir)),
      exchange_(std::make_unique<Modbus::ExchangeState>()) {
  setObjectName(QStringLiteral("frm_main"));
  setWindowTitle(InitialTitle());
  // The window keeps its tick: an unanswered request is asked again on the next one,
  // and a slow controller is learned instead (a late reply is still never taken).
  exchange_->Pace.lateGuard = false;
  BuildLayout(variant_.hasAnalogPanel ? panel : nullptr);

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(kTickMs);
  Timer1->setTimerType(Qt::PreciseTimer);
  connect(Timer1, &QTimer::timeout, this, &frm_main::OnTimerTick);
  clock_ = &Port::MonotonicMicros;
}

frm_main::~frm_main() {
  Timer1->stop();
  // The menu's dialog has no owner; it must not outlive the port and state it drives.
  delete dialog_.data();
  // The monitor and the check detach from the exchange state, which goes before the
  // children do.
  delete check_.data();
  delete monitor_.data();
}

QString frm_main::InitialTitle() { return QStringLiteral("ТРЛ508_ВМЗ. Тест протокола Modbus. 9600N2"); }

QString frm_main::RunningTitle(const Module2::PortConfig& config) {
  return QStringLiteral("VTK_IO. Тест протокола Modbus. Порт: COM") + QString::number(config.PortNumber) +
         QStringLiteral("  ") + QString::fromStdString(config.PortSettings.value_or(std::string()));
}

void frm_main::BuildLayout(ExtraPanelFactory panel) {
  const Twips twips = Twips::ForWidget(this);
  const WindowGeometry& geometry = GeometryOf(variant_);

  mnu_settings = menuBar()->addAction(QStringLiteral("&Настройка порта"));
  mnu_settings->setObjectName(QStringLiteral("mnu_settings"));
  connect(mnu_settings, &QAction::triggered, this, &frm_main::mnu_settings_Click);
  mnu_monitor = menuBar()->addAction(QStringLiteral("&Журнал обмена"));
  mnu_monitor->setObjectName(QStringLiteral("mnu_monitor"));
  connect(mnu_monitor, &QAction::triggered, this, &frm_main::mnu_monitor_Click);
  mnu_check = menuBar()->addAction(QStringLiteral("&Проверка контроллера"));
  mnu_check->setObjectName(QStringLiteral("mnu_check"));
  connect(mnu_check, &QAction::triggered, this, &frm_main::mnu_check_Click);
  // Information, not a command: a technician sees what the exchange waits for a
  // reply, and that it grew for a slow controller.
  mnu_reply_timeout = menuBar()->addAction(QString());
  mnu_reply_timeout->setObjectName(QStringLiteral("mnu_reply_timeout"));
  mnu_reply_timeout->setEnabled(false);
  ShowReplyTimeout();
  // Grey as a disabled item is, but halfway to the text's colour: read at a glance.
  QPalette bar = menuBar()->palette();
  const QColor text = bar.color(QPalette::Active, QPalette::ButtonText);
  const QColor back = bar.color(QPalette::Active, QPalette::Button);
  bar.setColor(
      QPalette::Disabled, QPalette::ButtonText,
      QColor((text.red() + back.red()) / 2, (text.green() + back.green()) / 2, (text.blue() + back.blue()) / 2));
  menuBar()->setPalette(bar);

  client = new QWidget(this);
  client->setObjectName(QStringLiteral("client"));
  client->setFixedSize(twips.Size(geometry.clientWidth, geometry.clientHeight));
  setCentralWidget(client);
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  frm_eds = MakeFrame(client, "frm_eds", QStringLiteral("Дискретные входы"), twips.Rect(120, 120, 3375, 975));
  lbl_eds[0] = MakeIndicator(frm_eds, 0, twips.Rect(240, 360, 495, 375));

  frm_mb_addr = MakeFrame(client, "frm_mb_addr", QStringLiteral("Адрес Modbus"), twips.Rect(3600, 120, 4095, 975));
  txt_par[0] = new QLineEdit(QString::fromLatin1(kNoValueText), frm_mb_addr);
  txt_par[0]->setObjectName(QStringLiteral("txt_par"));
  txt_par[0]->setProperty("Index", 0);
  txt_par[0]->setFont(DefaultFont());
  txt_par[0]->setGeometry(twips.Rect(120, 480, 975, 375));
  txt_par_box_[0] = LineEditBox(txt_par[0]);
  connect(txt_par[0], &QLineEdit::textChanged, this, [this] { txt_par_Change(0); });
  connect(txt_par[0], &QLineEdit::returnPressed, this, [this] { txt_par_KeyPress(0); });
  cmd_readall = MakeButton(frm_mb_addr, "cmd_readall", QStringLiteral("Прочитать"), twips.Rect(1320, 480, 1215, 375));
  cmd_writeall = MakeButton(frm_mb_addr, "cmd_writeall", QStringLiteral("Записать"), twips.Rect(2640, 480, 1215, 375));
  connect(cmd_readall, &QPushButton::clicked, this, &frm_main::cmd_readall_Click);
  connect(cmd_writeall, &QPushButton::clicked, this, &frm_main::cmd_writeall_Click);

  frm_dsout = MakeFrame(client, "frm_dsout", QStringLiteral("Дискретные выходы"), twips.Rect(120, 1200, 7575, 1335));
  chk_out[0] = MakeOutputSwitch(frm_dsout, 0, twips.Rect(240, 480, 615, 255));
  cmd_read = MakeButton(frm_dsout, "cmd_read", QStringLiteral("Прочитать"), twips.Rect(840, 840, 2055, 375));
  cmd_set = MakeButton(frm_dsout, "cmd_set", QStringLiteral("Установить"), twips.Rect(3240, 840, 2055, 375));
  connect(cmd_read, &QPushButton::clicked, this, &frm_main::cmd_read_Click);
  connect(cmd_set, &QPushButton::clicked, this, &frm_main::cmd_set_Click);

  if (panel != nullptr) panel_ = panel(client, twips, exchange_->txQueue);

  Line1 = MakeLine(client, "Line1", twips, geometry.lineLeft, geometry.lineRight, 2640);
  lblc_tr_id = MakeLabel(client, "lblc_tr_id", QStringLiteral("Код транзакции:"), twips.Rect(360, 2760, 1695, 255),
                         Qt::AlignRight);
  lbl_tr_id = MakeLabel(client, "lbl_tr_id", QStringLiteral("-"), twips.Rect(2160, 2760, 1095, 255));
  lblc_sw_ver =
      MakeLabel(client, "lblc_sw_ver", QStringLiteral("Версия ПО:"), twips.Rect(5400, 2760, 1335, 255), Qt::AlignRight);
  lbl_sw_ver = MakeLabel(client, "lbl_sw_ver", QStringLiteral("-"), twips.Rect(6840, 2760, 1335, 255));
  lblc_pr_ver = MakeLabel(client, "lblc_pr_ver", QStringLiteral("Версия протокола:"), twips.Rect(4800, 3000, 1935, 255),
                          Qt::AlignRight);
  lbl_pr_ver = MakeLabel(client, "lbl_pr_ver", QStringLiteral("-"), twips.Rect(6840, 3000, 1095, 255));
  Line4 = MakeLine(client, "Line4", twips, geometry.lineLeft, geometry.lineRight, 3360);
  lblc_slad = MakeLabel(client, "lblc_slad", QStringLiteral("Адрес устройства"), twips.Rect(120, 3480, 2055, 255),
                        Qt::AlignRight);
  for (QLabel* caption : {lblc_tr_id, lblc_sw_ver, lblc_pr_ver, lblc_slad}) ShrinkToFit(caption);

  cmb_slad = new QComboBox(client);
  cmb_slad->setObjectName(QStringLiteral("cmb_slad"));
  cmb_slad->setEditable(false);
  cmb_slad->setFont(DefaultFont());
  cmb_slad->setGeometry(twips.Rect(2280, 3480, 855, 315));

  lbl_dbg = MakeLabel(client, "lbl_dbg", QStringLiteral("debug"), twips.Rect(4440, 3480, 1335, 255));
  lbl_dbg->setVisible(false);

  lbl_sys_mes = MakeLabel(client, "lbl_sys_mes", QString(), twips.Rect(120, 3840, geometry.statusWidth, 315));
  lbl_sys_mes->setFrameShape(QFrame::Box);
  lbl_sys_mes->setFrameShadow(QFrame::Plain);
  lbl_sys_mes->setLineWidth(1);
}

void frm_main::CreateArrayElements() {
  // Further elements follow element 0 in one row: 8 indicators and 10 switches per row.
  const QRect eds0 = lbl_eds[0]->geometry();
  for (int i = 1; i < kInputCount; ++i) {
    lbl_eds[static_cast<size_t>(i)] = MakeIndicator(
        frm_eds, i,
        QRect(eds0.left() + (i % 8) * eds0.width(), eds0.top() + (i / 8) * eds0.height(), eds0.width(), eds0.height()));
    lbl_eds[static_cast<size_t>(i)]->show();
  }
  const QRect out0 = chk_out[0]->geometry();
  for (int i = 1; i < kOutputCount; ++i) {
    chk_out[static_cast<size_t>(i)] =
        MakeOutputSwitch(frm_dsout, i,
                         QRect(out0.left() + (i % 10) * out0.width(), out0.top() + (i / 10) * out0.height(),
                               out0.width(), out0.height()));
    chk_out[static_cast<size_t>(i)]->show();
  }
}

bool frm_main::Load() {
  Module2::ReadConfig(config_, programDir_, *this, boxes_);
  ShowReplyTimeout();

  cmb_slad->clear();
  for (int i = 0; i < kSlaveItems; ++i) cmb_slad->addItem(QString::number(i));
  cmb_slad->setCurrentIndex(kInitialSlaveIndex);

  CreateArrayElements();

  const Modbus::PortResult opened = OpenPort();
  if (opened != Modbus::PortResult::Ok) {
    if (!AskPortError(opened)) return false;
    RunSettingsDialogModal();
    EEPROM::BuildParamTable(params_);
  } else {
    EEPROM::BuildParamTable(params_);
    EEPROM::ReadAllParams(exchange_->txQueue, params_);
  }

  show();
  // Enter in the list sends nothing; the parameter box would write what it shows.
  cmb_slad->setFocus(Qt::OtherFocusReason);
  Timer1->start();
  return true;
}

Modbus::PortResult frm_main::OpenPort() {
  if (const auto r = port_.SetSettings(config_.PortSettings); r != Modbus::PortResult::Ok) return r;
  if (const auto r = port_.SetCommPort(config_.PortNumber); r != Modbus::PortResult::Ok) return r;
  return port_.SetPortOpen(true);
}

bool frm_main::AskPortError(Modbus::PortResult failure) {
  const std::string number = std::to_string(config_.PortNumber);
  std::string text;
  switch (failure) {
    case Modbus::PortResult::SettingsRejected: text = "Некорректные настройки порта COM\r\nИзмените настройки"; break;
    case Modbus::PortResult::PortInUse:
      text = "Порт COM" + number + " занят другим приложением\r\nВыберите другой порт";
      break;
    default: text = "Порт COM" + number + " не доступен\r\nВыберите другой порт"; break;
  }
  return boxes_.AskError(Module2::Buttons::OkCancel, "Ошибка открытия порта", text) == Module2::Answer::Ok;
}

Gui::wndSetCOM* frm_main::CreateSettingsDialog(QWidget* owner) {
  Gui::SettingsDialogLinks links{port_,  config_,     *this,
                                 boxes_, programDir_, [this](const std::string& text) { SetStatusText(text); }};
  return new Gui::wndSetCOM(std::move(links), owner);
}

void frm_main::RunSettingsDialogModal() {
  Gui::wndSetCOM* dialog = CreateSettingsDialog(this);
  dialog_ = dialog;
  dialog->Load();
  dialog->exec();
  delete dialog;
}

int32_t frm_main::ConfiguredReplyTimeoutMs() const {
  return std::max(config_.ReplyTimeoutMs, port_.LeastReplyTimeoutMs());
}

int32_t frm_main::ReplyTimeoutInUseMs() const {
  const int32_t windowMs = Modbus::ReplyTimeoutInUseMs(learning_, ConfiguredReplyTimeoutMs());
  // A running check waits for its replies as long as its recipe says, and never
  // less than the window does; the search keeps the window's timeout and cadence.
  const bool checking = check_ != nullptr && Check::CheckBusy(check_->State());
  return checking ? std::max(windowMs, check_->State().options.recipe.replyTimeoutMs) : windowMs;
}

void frm_main::ShowReplyTimeout() {
  // QAction keeps an equal text as it is: the menu bar is laid out again only on a change.
  mnu_reply_timeout->setText(QStringLiteral("Тайм-аут: %1 мс").arg(ReplyTimeoutInUseMs()));
}

void frm_main::mnu_settings_Click() {
  if (dialog_ != nullptr) {
    dialog_->raise();
    dialog_->activateWindow();
    return;
  }
  // Neither modal nor owned: the window and its timer go on while it is open. The
  // pointer is taken before the load steps, whose probing lets events run.
  Gui::wndSetCOM* dialog = CreateSettingsDialog(nullptr);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog_ = dialog;
  dialog->Load();
  dialog->show();
}

ExchangeMonitor* frm_main::Monitor() const { return monitor_.data(); }

void frm_main::mnu_monitor_Click() {
  if (monitor_ == nullptr) {
    // Owned, so closing the main window still ends the program; a window of its own.
    // Its time stamps are this window's clock, the steady clock of the port's stamps.
    monitor_ = new ExchangeMonitor(
        variant_, *exchange_, port_, [this] { return clock_(); }, this);
    monitor_->setAttribute(Qt::WA_DeleteOnClose);
  }
  monitor_->show();
  monitor_->raise();
  monitor_->activateWindow();
}

CheckWindow* frm_main::ControllerCheck() const { return check_.data(); }

void frm_main::mnu_check_Click() {
  if (check_ == nullptr) {
    // Owned and kept when closed: a check it stopped still switches the outputs
    // off, and its results are there when it is opened again.
    CheckWindowLinks links{variant_,
                           *exchange_,
                           port_,
                           config_,
                           boxes_,
                           programDir_,
                           [this] { return clock_(); },
                           [this] { return cmb_slad->currentIndex(); },
                           [this](int32_t address) { cmb_slad->setCurrentIndex(address); },
                           [this] { Module2::SaveConfig(config_, programDir_, *this, boxes_); }};
    check_ = new CheckWindow(std::move(links), this);
  }
  check_->show();
  check_->raise();
  check_->activateWindow();
}

void frm_main::OnTimerTick() {
  if (!Port::StepDue(stepGate_, clock_())) return;
  const int32_t sent = Timer1_Timer();
  Port::StepDone(stepGate_, clock_(), port_.CharacterUs(), sent);
}

void frm_main::closeEvent(QCloseEvent* event) {
  // The menu's dialog has no owner and would keep the program running unseen. It
  // closes like its close control: nothing is stored that OK did not store.
  if (dialog_ != nullptr) dialog_->close();
  Timer1->stop();
  QMainWindow::closeEvent(event);
}

int32_t frm_main::Timer1_Timer() {
  // A vanished adapter is looked for again, unless the settings dialog has the port.
  if (dialog_ == nullptr) Modbus::ReconnectTick(reconnect_, port_, config_.PortSettings, config_.PortNumber);
  Modbus::Link link{*exchange_, port_, *this, variant_, params_, clock_()};
  // Precise arrival stamps only for their readers: the monitor (the tap) or a check.
  // Late replies too: the timeout is learned from their delays.
  port_.WantArrivalStamps(exchange_->Tap != nullptr || (check_ != nullptr && check_->Busy()) ||
                          exchange_->Strays.late > 0);
  const bool checking = check_ != nullptr && Check::CheckBusy(check_->State());
  exchange_->Pace.replyTimeoutUs = int64_t{ReplyTimeoutInUseMs()} * 1000;
  int32_t sent = 0;
  if (check_ != nullptr && check_->Busy()) {
    // The check sees the step's traffic beside the monitor, for this step only.
    Modbus::TrafficTap* const observer = exchange_->Tap;
    Modbus::TapFanout both;
    both.Attach(*exchange_, &check_->Tap());
    if (observer != nullptr) both.Attach(*exchange_, observer);
    sent = Modbus::ExchangeStep(link).sent;
    Modbus::DetachTap(*exchange_, both);
    if (observer != nullptr) Modbus::AttachTap(*exchange_, *observer);
    check_->AfterStep();
  } else {
    sent = Modbus::ExchangeStep(link).sent;
  }
  // Replies that keep coming after the timeout teach the window to wait longer
  // (said once, then beside the link-up text); a running check's limit is its recipe's.
  if (checking) {
    learning_.lateSeen = exchange_->Strays.late;
  } else if (const auto learned = Modbus::LearnReplyTimeout(learning_, *exchange_, ConfiguredReplyTimeoutMs())) {
    learnedNote_ = *learned;
    SetStatusText(learnedNote_);
  }
  // After the step: a new port, a gateway or what was learned shows at once.
  ShowReplyTimeout();
  // Rebuilt only when the port or its settings changed, or the title shown is not
  // the one built: Qt would ignore the same text set again, so nothing shows less.
  if (!runningTitleOf_ || runningTitleOf_->first != config_.PortNumber ||
      runningTitleOf_->second != config_.PortSettings || windowTitle() != runningTitle_) {
    runningTitle_ = RunningTitle(config_);
    runningTitleOf_.emplace(config_.PortNumber, config_.PortSettings);
    setWindowTitle(runningTitle_);
  }
  return sent;
}

void frm_main::cmd_set_Click() {
  std::array<bool, kOutputCount> on{};
  for (size_t i = 0; i < on.size(); ++i) on[i] = chk_out[i]->isChecked();
  Modbus::QueueWriteOutputs(exchange_->txQueue, on);
}

void frm_main::cmd_read_Click() { Modbus::QueueReadOutputs(exchange_->txQueue); }

void frm_main::txt_par_Change(int index) {
  if (index >= 0 && static_cast<size_t>(index) < txt_par_box_.size())
    txt_par_box_[static_cast<size_t>(index)].SetBackColor(Math::kColorWhite);
}

void frm_main::txt_par_KeyPress(int index) {
  if (index < 0 || static_cast<size_t>(index) >= txt_par_box_.size() || static_cast<size_t>(index) >= params_.size())
    return;
  LineEditBox& box = txt_par_box_[static_cast<size_t>(index)];
  // "-" means nothing was read or typed yet: it would convert to 0 and write that
  // into the controller's own address, cutting it off.
  if (box.Text() == kNoValueText) return;
  box.SetBackColor(Math::kColorWhite);
  EEPROM::QueueParamWrite(exchange_->txQueue, params_[static_cast<size_t>(index)], box);
}

void frm_main::cmd_readall_Click() {
  for (LineEditBox& box : txt_par_box_) box.SetBackColor(Math::kColorWhite);
  EEPROM::ReadAllParams(exchange_->txQueue, params_);
}

void frm_main::cmd_writeall_Click() {
  std::array<const Math::TextBox*, 1> boxes{};
  for (size_t i = 0; i < txt_par_box_.size(); ++i) {
    txt_par_box_[i].SetBackColor(Math::kColorWhite);
    boxes[i] = &txt_par_box_[i];
  }
  EEPROM::WriteAllParams(exchange_->txQueue, params_, boxes);
}

int32_t frm_main::SlaveAddress() const { return cmb_slad->currentIndex(); }

std::string frm_main::StatusText() const { return lbl_sys_mes->text().toStdString(); }

void frm_main::SetStatusText(const std::string& text) {
  // A link that is down itself, or a gateway mute in both framings, is named
  // instead of the controller's silence.
  const std::string fault = port_.PortOpen() && text != Modbus::kTextNoAnswer ? std::string() : port_.LinkFault();
  if (!fault.empty()) {
    lbl_sys_mes->setText(QString::fromStdString("Ошибка обмена: " + fault));
    return;
  }
  if (text != Modbus::kTextLinkUp) {
    lbl_sys_mes->setText(QString::fromStdString(text));
    return;
  }
  // Beside the link-up text: the framing a gateway speaks, then what was learned.
  std::string shown = text;
  if (const std::string framing = port_.GatewayFraming(); !framing.empty()) shown += "; " + framing;
  if (!learnedNote_.empty()) shown += "; " + learnedNote_;
  lbl_sys_mes->setText(QString::fromStdString(shown));
}

void frm_main::SetDebugText(const std::string& text) { lbl_dbg->setText(QString::fromStdString(text)); }

void frm_main::SetTransactionText(const std::string& text) { lbl_tr_id->setText(QString::fromStdString(text)); }

void frm_main::SetProtocolVersionText(const std::string& text) { lbl_pr_ver->setText(QString::fromStdString(text)); }

void frm_main::SetSoftwareVersionText(const std::string& text) { lbl_sw_ver->setText(QString::fromStdString(text)); }

void frm_main::SetOutputChecked(int32_t index, bool checked) {
  if (index >= 0 && index < kOutputCount && chk_out[static_cast<size_t>(index)] != nullptr)
    chk_out[static_cast<size_t>(index)]->setChecked(checked);
}

void frm_main::SetInputActive(int32_t index, bool active) {
  if (index < 0 || index >= kInputCount || lbl_eds[static_cast<size_t>(index)] == nullptr) return;
  QLabel* label = lbl_eds[static_cast<size_t>(index)];
  // Every status poll reports the inputs: repaint only when one changes.
  if (label->autoFillBackground() == active) return;
  label->setAutoFillBackground(active);
  label->update();
}

Math::TextBox* frm_main::ParamBox(int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < txt_par_box_.size() ? &txt_par_box_[static_cast<size_t>(index)]
                                                                        : nullptr;
}

std::string frm_main::DecimalSeparator() const { return QLocale::system().decimalPoint().toStdString(); }

void frm_main::ShowStatusNow(const std::string& text) {
  lbl_sys_mes->setText(QString::fromStdString(text));
  lbl_sys_mes->repaint();
}

int32_t frm_main::SlaveListIndex() const { return cmb_slad->currentIndex(); }

}  // namespace Gui
