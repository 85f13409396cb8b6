#pragma once
// Watches for a save dialog to become the modal window, notes what it shows and
// cancels it: for tests of the programs' save dialogs.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>
#include <utility>

namespace Tests::Ui {

class SaveDialogProbe {
 public:
  // `unnamed`: a file whose type the dialog is asked to name.
  explicit SaveDialogProbe(QString unnamed) : unnamed_(std::move(unnamed)) {
    QObject::connect(&watch_, &QTimer::timeout, [this] { Look(); });
    watch_.start(0);
  }

  QStringList buttons;  // the button texts, sorted, without their "&"
  QString folder;       // where it opened
  QString file;         // the name it proposed
  QString type;         // the type it gives `unnamed`

 private:
  void Look() {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    watch_.stop();
    for (QPushButton* b : dialog->findChild<QDialogButtonBox*>()->findChildren<QPushButton*>())
      buttons << b->text().remove(QLatin1Char('&'));
    buttons.sort();
    folder = dialog->directory().absolutePath();
    file = QFileInfo(dialog->selectedFiles().value(0)).fileName();
    type = dialog->iconProvider()->type(QFileInfo(unnamed_));
    dialog->reject();
  }

  QString unnamed_;
  QTimer watch_;
};

}  // namespace Tests::Ui
