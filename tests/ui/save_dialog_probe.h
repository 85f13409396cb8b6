#pragma once
// Watches for a save dialog to become the modal window, notes what it shows and
// cancels it, or saves under a name given: for tests of the programs' save dialogs.
#include <QAbstractProxyModel>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <utility>

namespace Tests::Ui {

class SaveDialogProbe {
 public:
  // `unnamed`: a file whose type the dialog is asked to name.
  // `saveAs`: a file name to save under instead of cancelling.
  explicit SaveDialogProbe(QString unnamed, QString saveAs = {})
      : unnamed_(std::move(unnamed)), saveAs_(std::move(saveAs)) {
    QObject::connect(&watch_, &QTimer::timeout, [this] { Look(); });
    watch_.start(0);
  }

  QStringList buttons;  // the button texts, sorted, without their "&"
  QString folder;       // where it opened
  QString file;         // the name it proposed
  QString type;         // the type it gives `unnamed`
  QString size;         // the size and date it shows for `unnamed`
  QString date;
  QStringList headings;  // the list's column headings

 private:
  void Look() {
    // The dialog's question whether to replace the file chosen: yes.
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box != nullptr && replacing_) {
      watch_.stop();
      box->button(QMessageBox::Yes)->click();
      return;
    }
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    watch_.stop();
    for (QPushButton* b : dialog->findChild<QDialogButtonBox*>()->findChildren<QPushButton*>())
      buttons << b->text().remove(QLatin1Char('&'));
    buttons.sort();
    folder = dialog->directory().absolutePath();
    file = QFileInfo(dialog->selectedFiles().value(0)).fileName();
    type = dialog->iconProvider()->type(QFileInfo(unnamed_));
    if (QAbstractProxyModel* proxy = dialog->proxyModel()) {
      if (auto* files = qobject_cast<QFileSystemModel*>(proxy->sourceModel())) {
        const QModelIndex name = proxy->mapFromSource(files->index(unnamed_));
        size = name.siblingAtColumn(1).data().toString();
        date = name.siblingAtColumn(3).data().toString();
        for (int c = 0; c < proxy->columnCount(name.parent()); ++c)
          headings << proxy->headerData(c, Qt::Horizontal).toString();
      }
    }
    if (saveAs_.isEmpty()) {
      dialog->reject();
    } else {
      dialog->selectFile(saveAs_);
      replacing_ = true;
      watch_.start(0);
      auto* box = dialog->findChild<QDialogButtonBox*>();
      for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) b->click();
    }
  }

  QString unnamed_;
  QString saveAs_;
  bool replacing_ = false;
  QTimer watch_;
};

}  // namespace Tests::Ui
