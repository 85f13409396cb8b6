#include "ui/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QStandardPaths>
#include <iterator>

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

// Sizes and dates in Russian: Qt's file model writes them in the system's locale,
// which may be English or C ("KiB", "13 Dec") while every other text is Russian.
class RussianFileDetails final : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || files == nullptr || (index.column() != kSize && index.column() != kDate))
      return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    if (index.column() == kDate) return russian.toString(files->lastModified(source), QLocale::ShortFormat);
    if (files->isDir(source)) return QString();
    return SizeText(russian, files->size(source));
  }

  // "512 байт", "3,0 КБ", "250 МБ": Qt's own units stay Latin ("KiB") in Russian.
  static QString SizeText(const QLocale& russian, qint64 bytes) {
    static const char* const units[] = {"КБ", "МБ", "ГБ", "ТБ"};
    if (bytes < 1024) return russian.toString(bytes) + QStringLiteral(" байт");
    double value = static_cast<double>(bytes) / 1024;
    size_t unit = 0;
    for (; value >= 1024 && unit + 1 < std::size(units); ++unit) value /= 1024;
    return russian.toString(value, 'f', value < 100 ? 1 : 0) + QLatin1Char(' ') + QString::fromUtf8(units[unit]);
  }

 private:
  // QFileSystemModel's columns: name, size, type, date modified.
  static constexpr int kSize = 1;
  static constexpr int kDate = 3;
};

}  // namespace

QAbstractProxyModel* MakeRussianFileDetails(QObject* parent) { return new RussianFileDetails(parent); }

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
  dialog.setProxyModel(MakeRussianFileDetails(&dialog));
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
