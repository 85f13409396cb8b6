#include "register/database_register.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace Register {
namespace {

// Any number, the same for every station: schema creation takes this lock.
constexpr qint64 kSchemaLock = 0x56544B5245470001;

// libpq's messages run over several lines; the first says what happened.
std::string OneLine(const QSqlError& error) {
  QString text = error.databaseText().trimmed();
  if (text.isEmpty()) text = error.driverText().trimmed();
  text = text.section(QLatin1Char('\n'), 0, 0).trimmed();
  return text.isEmpty() ? std::string("нет ответа") : text.toStdString();
}

// A value of a key=value option for libpq, quoted.
QString Quoted(const std::string& value) {
  QString v = QString::fromStdString(value);
  v.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
  return QLatin1Char('\'') + v + QLatin1Char('\'');
}

const char* const kCreateSchema[] = {
    "create table if not exists register_schema (version integer primary key)",
    "create table if not exists checks ("
    " id uuid primary key,"
    " checked_at timestamptz not null,"
    " station text not null,"
    " operator text not null,"
    " serial text not null,"
    " program text not null,"
    " program_version text not null,"
    " port text not null,"
    " settings text not null,"
    " address integer not null,"
    " protocol_version text not null,"
    " software_version text not null,"
    " verdict text not null,"
    " passed boolean not null,"
    " stopped boolean not null,"
    " steps jsonb not null,"
    " stored_at timestamptz not null default now())",
    "create index if not exists checks_serial on checks (serial, checked_at)",
    "create index if not exists checks_checked_at on checks (checked_at)",
    "create index if not exists checks_station on checks (station, checked_at)",
};

}  // namespace

DatabaseRegister::DatabaseRegister(RegisterUri uri)
    : uri_(std::move(uri)), connection_(QStringLiteral("vtk-register-%1").arg(quintptr(this))) {}

DatabaseRegister::~DatabaseRegister() {
  if (QSqlDatabase::contains(connection_)) {
    QSqlDatabase::database(connection_, false).close();
    QSqlDatabase::removeDatabase(connection_);
  }
}

QSqlDatabase DatabaseRegister::Database() const { return QSqlDatabase::database(connection_, false); }

bool DatabaseRegister::Open(std::string& why) {
  if (open_) return true;
  if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
    why = "нет драйвера PostgreSQL для Qt (пакет libqt6sql6-psql)";
    return false;
  }
  QSqlDatabase db = QSqlDatabase::contains(connection_)
                        ? QSqlDatabase::database(connection_, false)
                        : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection_);
  db.setHostName(QString::fromStdString(uri_.host));
  if (uri_.port > 0) db.setPort(uri_.port);
  db.setUserName(QString::fromStdString(uri_.user));
  db.setDatabaseName(QString::fromStdString(uri_.database));
  // A host that does not answer must not hold the check up for long.
  QStringList options{QStringLiteral("connect_timeout=5")};
  for (const auto& [key, value] : uri_.options)
    options << QString::fromStdString(key) + QLatin1Char('=') + Quoted(value);
  db.setConnectOptions(options.join(QLatin1Char(';')));
  if (!db.open()) {
    why = "база недоступна: " + OneLine(db.lastError());
    return false;
  }
  if (!EnsureSchema(why)) {
    db.close();
    return false;
  }
  open_ = true;
  return true;
}

bool DatabaseRegister::EnsureSchema(std::string& why) {
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  QSqlQuery q(db);
  auto fail = [&](const QSqlError& error) {
    why = "схема журнала не создана: " + OneLine(error);
    db.rollback();
    return false;
  };
  if (!db.transaction()) return fail(db.lastError());
  q.prepare(QStringLiteral("select pg_advisory_xact_lock(?)"));
  q.addBindValue(kSchemaLock);
  if (!q.exec()) return fail(q.lastError());
  // Made only where missing: a user who may only add rows needs no right to create.
  if (!q.exec(
          QStringLiteral("select to_regclass('checks') is not null and to_regclass('register_schema') is not null")) ||
      !q.next())
    return fail(q.lastError());
  if (!q.value(0).toBool()) {
    for (const char* statement : kCreateSchema)
      if (!q.exec(QString::fromLatin1(statement))) return fail(q.lastError());
    q.prepare(QStringLiteral("insert into register_schema (version) values (?) on conflict do nothing"));
    q.addBindValue(kSchemaVersion);
    if (!q.exec()) return fail(q.lastError());
  }
  if (!q.exec(QStringLiteral("select max(version) from register_schema")) || !q.next()) return fail(q.lastError());
  const int version = q.value(0).toInt();
  if (!db.commit()) return fail(db.lastError());
  if (version > kSchemaVersion) {
    why = "схема журнала в базе версии " + std::to_string(version) + ", программа знает " +
          std::to_string(kSchemaVersion);
    return false;
  }
  return true;
}

InsertResult DatabaseRegister::Insert(const QByteArray& row, std::string& why) {
  QJsonParseError parseError{};
  const QJsonObject o = QJsonDocument::fromJson(row, &parseError).object();
  static const char* const kTexts[] = {
      "id",   "time",     "station",          "operator",         "serial", "program", "program_version",
      "port", "settings", "protocol_version", "software_version", "verdict"};
  bool whole = parseError.error == QJsonParseError::NoError && o.value(QLatin1String("steps")).isArray() &&
               o.value(QLatin1String("address")).isDouble();
  for (const char* key : kTexts) whole = whole && o.value(QLatin1String(key)).isString();
  if (!whole) {
    why = "строка повреждена";
    return InsertResult::BadRow;
  }
  if (!Open(why)) return InsertResult::DatabaseError;
  {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral(
        "insert into checks (id, checked_at, station, operator, serial, program, program_version, port, settings,"
        " protocol_version, software_version, verdict, address, passed, stopped, steps)"
        " values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) on conflict (id) do nothing"));
    for (const char* key : kTexts) q.addBindValue(o.value(QLatin1String(key)).toString());
    q.addBindValue(o.value(QLatin1String("address")).toInt());
    q.addBindValue(o.value(QLatin1String("passed")).toBool());
    q.addBindValue(o.value(QLatin1String("stopped")).toBool());
    q.addBindValue(
        QString::fromUtf8(QJsonDocument(o.value(QLatin1String("steps")).toArray()).toJson(QJsonDocument::Compact)));
    if (q.exec()) return InsertResult::Stored;
    why = "строка не принята: " + OneLine(q.lastError());
  }
  // The connection may be gone; the next row opens it again.
  open_ = false;
  QSqlDatabase::database(connection_, false).close();
  return InsertResult::DatabaseError;
}

}  // namespace Register
