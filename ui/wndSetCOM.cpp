#include "ui/wndSetCOM.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include "arith/text_box.h"
#include "config/config_io.h"
#include "ui/twips.h"
#include "ui/window_fonts.h"

namespace Gui {
namespace {

constexpr int kClientWidth = 4875;
constexpr int kClientHeight = 3390;
const char* const kReopenFailed = "Порт не выбран или некорректные настройки";

QString ChoosePortText() { return QStringLiteral("Выберите порт"); }

QString EntryText(int number) { return QStringLiteral("COM") + QString::number(number); }

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(geometry);
  return label;
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& text, const QRect& geometry) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setAutoDefault(false);  // the dialog has no default button
  button->setGeometry(geometry);
  return button;
}

void SetBackground(QLineEdit* edit, uint32_t rgb) {
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Base, QColor::fromRgb(rgb));
  edit->setPalette(palette);
  edit->update();
}

}  // namespace

wndSetCOM::wndSetCOM(SettingsDialogLinks links, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint),
      links_(std::move(links)) {
  setObjectName(QStringLiteral("wndSetCOM"));
  setWindowTitle(QStringLiteral("Настройка порта"));
  setModal(false);
  setSizeGripEnabled(false);
  setFont(Gui::SansFont(Gui::kDialogPoints));
  const Gui::Twips twips = Gui::Twips::ForWidget(this);
  setFixedSize(twips.Size(kClientWidth, kClientHeight));

  OK = MakeButton(this, QStringLiteral("OK"), QStringLiteral("ОК"), twips.Rect(2760, 2880, 1335, 375));
  Cancel = MakeButton(this, QStringLiteral("Отмена"), QStringLiteral("Отмена"), twips.Rect(720, 2880, 1335, 375));

  cmbCOMList = new QComboBox(this);
  cmbCOMList->setObjectName(QStringLiteral("cmbCOMList"));
  cmbCOMList->setEditable(true);
  cmbCOMList->setInsertPolicy(QComboBox::NoInsert);
  cmbCOMList->lineEdit()->setReadOnly(true);  // only a picked entry counts as a choice
  cmbCOMList->setEditText(ChoosePortText());
  cmbCOMList->setGeometry(twips.Rect(2280, 360, 1575, 315));

  Label1 = MakeLabel(this, "Label1", QStringLiteral("Выберите порт:"), twips.Rect(480, 360, 1575, 255));
  Label2 = MakeLabel(this, "Label2", QStringLiteral("Настройки режима:"), twips.Rect(360, 840, 1575, 255));

  txt_settings = new QLineEdit(QStringLiteral("115200,n,8,2"), this);
  txt_settings->setObjectName(QStringLiteral("txt_settings"));
  txt_settings->setGeometry(twips.Rect(2280, 840, 1575, 285));
  SetBackground(txt_settings, Math::kColorWhite);

  Label3 = MakeLabel(this, "Label3", QStringLiteral("Формат ввода режима: Ск, Чт, Дн, Ст"),
                     twips.Rect(600, 1320, 3615, 255));
  Label4 = MakeLabel(this, "Label4", QStringLiteral("Ск - скорость (например - 115200, 57600, 9600)"),
                     twips.Rect(480, 1680, 3735, 255));
  Label5 = MakeLabel(this, "Label5", QStringLiteral("Чт - четность (n-нет, e - четный, o - не четный)"),
                     twips.Rect(480, 1920, 3735, 255));
  Label6 = MakeLabel(this, "Label6", QStringLiteral("Дн - количество битов данных (стандартно - 8)"),
                     twips.Rect(480, 2160, 3735, 255));
  Label7 = MakeLabel(this, "Label7", QStringLiteral("Ст - количество стоповых битов (1 или 2)"),
                     twips.Rect(480, 2400, 3735, 255));

  for (QLabel* label : {Label1, Label2, Label3, Label4, Label5, Label6, Label7}) Gui::ShrinkToFit(label);

  // Labels take no focus; the focusable controls follow the layout's tab indices.
  setTabOrder(OK, Cancel);
  setTabOrder(Cancel, cmbCOMList);
  setTabOrder(cmbCOMList, txt_settings);
  OK->setFocus();

  connect(cmbCOMList, &QComboBox::activated, this, [this] { cmbCOMList_Click(); });
  connect(txt_settings, &QLineEdit::textChanged, this, [this] { txt_settings_Change(); });
  connect(OK, &QPushButton::clicked, this, &wndSetCOM::OK_Click);
  connect(Cancel, &QPushButton::clicked, this, &wndSetCOM::Cancel_Click);
}

wndSetCOM::~wndSetCOM() = default;

void wndSetCOM::Load() {
  Modbus::SerialPort& port = links_.port;
  Module2::PortConfig& config = links_.config;
  savedPortNumber_ = config.PortNumber;
  savedPortSettings_ = config.PortSettings;
  txt_settings->setText(QString::fromStdString(config.PortSettings.value_or(std::string())));
  if (port.PortOpen()) port.SetPortOpen(false);

  // A port is listed when it opens now; absent ports and ports held elsewhere are
  // left out without a word.
  for (int n = kFirstPort; n <= kLastPort; ++n) {
    bool probeSucceeded = port.SetCommPort(n) == Modbus::PortResult::Ok;
    if (probeSucceeded) probeSucceeded = port.SetPortOpen(true) == Modbus::PortResult::Ok;
    // On purpose: events run between probes, so the window stays responsive and a
    // timer tick may send to the port being probed; the exchange only ever writes
    // to an open port, and the dialog settles the port when it closes.
    QCoreApplication::processEvents();
    if (probeSucceeded) {
      port.SetPortOpen(false);
      cmbCOMList->addItem(EntryText(n));
    }
  }
  // Adding the first entry makes it current; nothing is chosen until the stored
  // port is found below or the user picks one.
  cmbCOMList->setCurrentIndex(-1);
  cmbCOMList->setEditText(ChoosePortText());

  const QString stored = EntryText(config.PortNumber);
  for (int i = 0; i < cmbCOMList->count(); ++i) {
    if (cmbCOMList->itemText(i) == stored) {
      cmbCOMList->setCurrentIndex(i);
      cmbCOMList_Click();
    }
  }
  // A last attempt at the stored port when it was not listed.
  if (!port.PortOpen() && port.SetCommPort(config.PortNumber) == Modbus::PortResult::Ok) port.SetPortOpen(true);
}

int32_t wndSetCOM::SelectedPortNumber() const {
  const int index = cmbCOMList->currentIndex();
  if (index < 0) return 0;
  bool ok = false;
  const int number = cmbCOMList->itemText(index).mid(3).toInt(&ok);
  return ok ? number : 0;
}

void wndSetCOM::cmbCOMList_Click() {
  Modbus::SerialPort& port = links_.port;
  if (port.PortOpen()) port.SetPortOpen(false);
  if (port.SetCommPort(SelectedPortNumber()) == Modbus::PortResult::Ok) port.SetPortOpen(true);
}

void wndSetCOM::txt_settings_Change() { SetBackground(txt_settings, Math::kColorWhite); }

void wndSetCOM::OK_Click() {
  Module2::PortConfig& config = links_.config;
  config.SettingsAccepted = true;
  // With no entry picked the port in use stays: a stored port above COM16, or one
  // busy at the probe, is never listed, and OK must not lose it.
  if (cmbCOMList->currentIndex() >= 0) config.PortNumber = static_cast<uint8_t>(SelectedPortNumber());
  config.PortSettings = txt_settings->text().toStdString();
  if (links_.port.SetSettings(config.PortSettings) != Modbus::PortResult::Ok) {
    SetBackground(txt_settings, Math::kColorRed);
    return;
  }
  Module2::SaveConfig(config, links_.programDir, links_.view, links_.boxes);
  close();
}

void wndSetCOM::Cancel_Click() {
  links_.config.SettingsAccepted = false;
  close();
}

void wndSetCOM::done(int result) {
  Unload();
  QDialog::done(result);
}

void wndSetCOM::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:  // no Escape button: Esc does not close the dialog
      event->accept();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (auto* button = qobject_cast<QPushButton*>(focusWidget())) button->click();
      event->accept();  // no default button
      return;
    default: QDialog::keyPressEvent(event);
  }
}

void wndSetCOM::Unload() {
  if (unloaded_) return;
  unloaded_ = true;
  Modbus::SerialPort& port = links_.port;
  Module2::PortConfig& config = links_.config;
  if (port.PortOpen()) port.SetPortOpen(false);
  if (!config.SettingsAccepted) {
    config.PortNumber = savedPortNumber_;
    config.PortSettings = savedPortSettings_;
  }
  ReopenPort();
}

void wndSetCOM::ReopenPort() {
  Modbus::SerialPort& port = links_.port;
  Module2::PortConfig& config = links_.config;
  if (port.PortOpen()) return;
  // A failed step is reported and answered by re-reading the file; the steps after
  // it use the values read. The port is opened only when its number was taken, so
  // a port other than the configured one is never opened.
  if (port.SetSettings(config.PortSettings) != Modbus::PortResult::Ok) ReportReopenFailure();
  if (port.SetCommPort(config.PortNumber) != Modbus::PortResult::Ok) {
    ReportReopenFailure();
    return;
  }
  if (port.SetPortOpen(true) != Modbus::PortResult::Ok) ReportReopenFailure();
}

void wndSetCOM::ReportReopenFailure() {
  if (links_.setStatus) links_.setStatus(kReopenFailed);
  Module2::ReadConfig(links_.config, links_.programDir, links_.view, links_.boxes);
}

}  // namespace Gui
