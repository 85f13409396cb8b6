#include "ui/check/check_record_actions.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>

#include "config/check_settings.h"
#include "config/config_file.h"
#include "ui/check/check_record_pdf.h"
#include "ui/check/check_register_view.h"
#include "ui/file_dialog.h"

namespace Gui {

Check::RecordHeader RecordHeaderNow(const Modbus::Variant& variant, std::string operatorName, std::string serialNumber,
                                    const Module2::PortConfig& config, int32_t address) {
  Check::RecordHeader header;
  header.dateTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
  header.program = variant.hasAnalogPanel ? "vtk_ravu_test" : "vtk_io_test";
  header.programVersion = VTK_PROGRAM_VERSION;
  header.operatorName = std::move(operatorName);
  header.serialNumber = std::move(serialNumber);
  header.port = "COM" + std::to_string(config.PortNumber);
  header.settings = config.PortSettings.value_or(std::string());
  header.address = address;
  return header;
}

std::filesystem::path RegisterPathIn(const std::filesystem::path& configDir) {
  return configDir / std::filesystem::path(reinterpret_cast<const char8_t*>(Check::kRegisterFileName));
}

QString DefaultRecordPathIn(const std::filesystem::path& configDir, const Check::CheckRecord* record) {
  const Module2::CheckSettings saved = Module2::ReadCheckSettings(Module2::ConfigFilePath(configDir));
  const QString folder = StartFolder(QString::fromStdString(saved.recordFolder));
  const std::string name = record != nullptr ? Check::RecordFileName(*record) : std::string("протокол.pdf");
  return QDir(folder).filePath(QString::fromStdString(name));
}

void SaveRecordAs(QWidget* parent, const QString& proposed, const std::filesystem::path& configDir,
                  Module2::MessageBoxes& boxes, const std::function<bool(const QString&)>& write) {
  const QFileInfo start(proposed);
  QString file = AskSaveFileName(parent, QStringLiteral("Сохранить протокол"), start.path(), start.fileName(),
                                 {QStringLiteral("PDF (*.pdf)")}, nullptr);
  if (file.isEmpty()) return;
  if (!file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) file += QStringLiteral(".pdf");
  while (!write(file)) {
    const std::string text = "Не удалось записать файл " + QFileInfo(file).fileName().toStdString();
    if (boxes.AskError(Module2::Buttons::RetryCancel, "Ошибка записи протокола", text) != Module2::Answer::Retry)
      return;
  }
  (void)Module2::SaveRecordFolder(Module2::ConfigFilePath(configDir), QFileInfo(file).absolutePath().toStdString());
}

void PrintRecord(QWidget* parent, const Check::CheckRecord& record) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(QString::fromUtf8(Check::kRecordTitle));
  QPrintDialog dialog(&printer, parent);
  dialog.setWindowTitle(QStringLiteral("Печать протокола"));
  if (dialog.exec() != QDialog::Accepted) return;
  QTextDocument document;
  FillRecordDocument(document, record);
  document.print(&printer);
}

CheckRegisterView* ShowRegister(CheckRegisterView* view, const std::filesystem::path& file, QWidget* parent) {
  if (view == nullptr) {
    view = new CheckRegisterView(file, parent);
  } else {
    view->Reload();
  }
  view->show();
  view->raise();
  view->activateWindow();
  return view;
}

}  // namespace Gui
