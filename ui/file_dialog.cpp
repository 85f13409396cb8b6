#include "ui/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QStandardPaths>

namespace Gui {
namespace {

// Icons and type names from the entry's kind and name alone.
class NameOnlyIcons final : public QFileIconProvider {
 public:
  NameOnlyIcons() { setOptions(DontUseCustomDirectoryIcons); }
  QIcon icon(const QFileInfo& info) const override {
    return QFileIconProvider::icon(info.isDir() ? QAbstractFileIconProvider::Folder : QAbstractFileIconProvider::File);
  }
  QString type(const QFileInfo& info) const override {
    if (info.isDir()) return QStringLiteral("Папка");
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? QStringLiteral("Файл") : QStringLiteral("Файл ") + suffix.toUpper();
  }
  using QFileIconProvider::icon;
};

}  // namespace

QString StartFolder(const QString& last) {
  const auto usable = [](const QString& folder) { return !folder.isEmpty() && QFileInfo(folder).isDir(); };
  if (usable(last)) return last;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (usable(documents)) return documents;
  // Without a home Qt answers the root, which is no one's folder.
  const QString home = QDir::homePath();
  if (usable(home) && !QDir(home).isRoot()) return home;
  return QDir::currentPath();
}

QString AskSaveFileName(QWidget* parent, const QString& title, const QString& folder, const QString& name,
                        const QStringList& filters, QString* filter) {
  NameOnlyIcons icons;
  QFileDialog dialog(parent, title, folder);
  dialog.setObjectName(QStringLiteral("dlg_save"));
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontUseCustomDirectoryIcons);
  dialog.setIconProvider(&icons);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(filters);
  if (filter != nullptr && filters.contains(*filter)) dialog.selectNameFilter(*filter);
  dialog.selectFile(name);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  if (filter != nullptr) *filter = dialog.selectedNameFilter();
  return dialog.selectedFiles().constFirst();
}

}  // namespace Gui
