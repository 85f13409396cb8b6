/*
 * Shows blocking message boxes with Russian captions over the active window and maps the clicked
 * button to a Module2::Answer. When built with an automatic answer, both methods return at once
 * and show no box. ParseAnswer turns a word into that optional answer.
 */
#include "ui/qt_message_boxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <utility>

namespace Gui {

Module2::Answer QtMessageBoxes::AskError(Module2::Buttons buttons, const std::string& title, const std::string& text) {
  const bool okCancel = buttons == Module2::Buttons::OkCancel;
  if (autoAnswer_) {
    // An automatic Cancel stays Cancel. Ok and Retry alike become the box's positive button: Ok
    // for OkCancel, Retry otherwise.
    if (*autoAnswer_ == Module2::Answer::Cancel) return Module2::Answer::Cancel;
    return okCancel ? Module2::Answer::Ok : Module2::Answer::Retry;
  }
  // Lines of the texts are joined with CR LF; a label shows a bare LF as the break.
  QString body = QString::fromStdString(text);
  body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(title), body,
                  okCancel ? (QMessageBox::Ok | QMessageBox::Cancel) : (QMessageBox::Retry | QMessageBox::Cancel),
                  QApplication::activeWindow());
  // The interface is Russian whatever the system's language, like the settings dialog.
  for (const auto& [button, caption] : {std::pair{QMessageBox::Ok, "ОК"}, std::pair{QMessageBox::Cancel, "Отмена"},
                                        std::pair{QMessageBox::Retry, "Повтор"}}) {
    // button() gives null for a standard button not in this box, so only the buttons present are
    // renamed.
    if (QAbstractButton* b = box.button(button)) b->setText(QString::fromUtf8(caption));
  }
  box.setDefaultButton(okCancel ? QMessageBox::Ok : QMessageBox::Retry);
  box.setEscapeButton(QMessageBox::Cancel);
  // Esc or the title bar's close gives the escape button, Cancel, which lands in the default
  // branch with anything unexpected.
  switch (box.exec()) {
    case QMessageBox::Ok: return Module2::Answer::Ok;
    case QMessageBox::Retry: return Module2::Answer::Retry;
    default: return Module2::Answer::Cancel;
  }
}

Module2::Answer QtMessageBoxes::AskYesNo(const std::string& title, const std::string& text) {
  if (autoAnswer_) return *autoAnswer_ == Module2::Answer::Cancel ? Module2::Answer::No : Module2::Answer::Yes;
  QString body = QString::fromStdString(text);
  body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QMessageBox box(QMessageBox::Question, QString::fromStdString(title), body, QMessageBox::Yes | QMessageBox::No,
                  QApplication::activeWindow());
  box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
  box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes ? Module2::Answer::Yes : Module2::Answer::No;
}

std::optional<Module2::Answer> ParseAnswer(const QString& text) {
  // Surrounding spaces and letter case are ignored, so " Retry " parses as Retry.
  const QString t = text.trimmed().toLower();
  if (t == QLatin1String("ok")) return Module2::Answer::Ok;
  if (t == QLatin1String("cancel")) return Module2::Answer::Cancel;
  if (t == QLatin1String("retry")) return Module2::Answer::Retry;
  return std::nullopt;
}

}  // namespace Gui
