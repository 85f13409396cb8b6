#include "register/database_register_read.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "check/check_steps.h"
#include "register/database_register.h"

namespace Register {
namespace {

QString Text(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

}  // namespace

bool ReadDatabaseRows(const RegisterUri& uri, size_t limit, RegisterRows& out, std::string& why) {
  DatabaseRegister db(uri);
  if (!db.Open(why)) return false;
  QSqlQuery q(db.Database());
  q.setForwardOnly(true);
  q.prepare(QStringLiteral(
      "select to_char(checked_at, 'YYYY-MM-DD HH24:MI:SS'), station, program || ' ' || program_version, operator,"
      " serial, port, settings, address, protocol_version, software_version, verdict, steps::text"
      " from checks order by checked_at desc, id limit ?"));
  q.addBindValue(qlonglong(limit) + 1);
  if (!q.exec()) {
    why = "журнал не прочитан: " + q.lastError().databaseText().section(QLatin1Char('\n'), 0, 0).toStdString();
    return false;
  }
  out.header = QStringList{QStringLiteral("Дата и время"), QStringLiteral("Станция"),         QStringLiteral("Программа"),
                           QStringLiteral("Оператор"),     QStringLiteral("Заводской номер"), QStringLiteral("Порт"),
                           QStringLiteral("Параметры"),    QStringLiteral("Адрес"),           QStringLiteral("Версия протокола"),
                           QStringLiteral("Версия ПО"),    QStringLiteral("Итог")};
  for (Check::StepId id : Check::kAllSteps) out.header << Text(Check::StepName(id));
  out.header << QStringLiteral("Замечания");
  out.rows.clear();
  out.cut = false;
  while (q.next()) {
    if (out.rows.size() == limit) {
      out.cut = true;
      break;
    }
    QStringList row;
    for (int c = 0; c < 11; ++c) row << q.value(c).toString();
    const QJsonArray steps = QJsonDocument::fromJson(q.value(11).toString().toUtf8()).array();
    QString notes;
    for (Check::StepId id : Check::kAllSteps) {
      QString verdict;
      for (const QJsonValue& step : steps) {
        const QJsonObject s = step.toObject();
        if (s.value(QLatin1String("step")).toString() != Text(Check::StepName(id))) continue;
        verdict = s.value(QLatin1String("verdict")).toString();
        const QString note = s.value(QLatin1String("note")).toString();
        if (!note.isEmpty()) notes += (notes.isEmpty() ? QString() : QStringLiteral("; ")) + Text(Check::StepName(id)) +
                                      QStringLiteral(": ") + note;
      }
      row << verdict;
    }
    row << notes;
    out.rows.push_back(std::move(row));
  }
  return true;
}

}  // namespace Register
