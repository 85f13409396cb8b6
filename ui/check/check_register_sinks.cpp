#include "ui/check/check_register_sinks.h"

#include <QDateTime>
#include <QUuid>

#include "check/csv_register_sink.h"
#include "config/config_file.h"
#include "config/ini_file.h"
#include "register/database_sink.h"
#include "register/register_uri.h"

namespace Gui {
namespace fs = std::filesystem;

void StampRecordHeader(Check::RecordHeader& header, const fs::path& configDir) {
  header.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  QDateTime at = QDateTime::fromString(QString::fromStdString(header.dateTime), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (!at.isValid()) at = QDateTime::currentDateTime();
  header.isoTime = at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODate).toStdString();
  header.station = Module2::ReadIniValue(Module2::ConfigFilePath(configDir), "Station", "Name", "");
}

QString PutInRegisters(const Check::CheckRecord& record, const fs::path& configDir) {
  QStringList notes;
  const fs::path csv = configDir / fs::path(reinterpret_cast<const char8_t*>(Check::kRegisterFileName));
  if (Check::CsvRegisterSink(csv).Put(record).fate != Check::RowFate::Stored)
    notes << QStringLiteral("Журнал проверок не записан: файл недоступен");
  const std::string uri = Module2::ReadIniValue(Module2::ConfigFilePath(configDir), "Register", "Uri", "");
  if (uri.empty()) return notes.join(QStringLiteral("; "));
  const Register::ParsedUri parsed = Register::ParseRegisterUri(uri);
  if (!parsed.uri) {
    notes << QStringLiteral("Журнал проверок в базе: тп.ini, [Register] Uri: ") + QString::fromStdString(parsed.error);
    return notes.join(QStringLiteral("; "));
  }
  Register::DatabaseSink database(*parsed.uri, configDir);
  const Check::RegisterOutcome outcome = database.Put(record);
  const QString head = QStringLiteral("Журнал проверок (%1): ").arg(QString::fromStdString(database.Name()));
  if (outcome.fate == Check::RowFate::Waiting)
    notes << head + QStringLiteral("строка ждёт отправки: ") + QString::fromStdString(outcome.reason);
  if (outcome.fate == Check::RowFate::Lost)
    notes << head + QStringLiteral("строка не записана: ") + QString::fromStdString(outcome.reason);
  return notes.join(QStringLiteral("; "));
}

}  // namespace Gui
