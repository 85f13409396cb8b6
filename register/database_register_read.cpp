#include "register/database_register_read.h"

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
  // Each step's verdict and the notes come out of the JSON on the server: the rows
  // arrive as the cells the view shows.
  QString steps;
  for (size_t i = 0; i < Check::kAllSteps.size(); ++i)
    steps += QStringLiteral(
        ", jsonb_path_query_first(steps, '$[*] ? (@.step == $n).verdict',"
        " jsonb_build_object('n', ?::text)) #>> '{}'");
  QSqlQuery q(db.Database());
  q.setForwardOnly(true);
  q.prepare(
      QStringLiteral("select to_char(checked_at, 'YYYY-MM-DD HH24:MI:SS'), station, program || ' ' || program_version,"
                     " operator, serial, port, settings, address, protocol_version, software_version, verdict") +
      steps +
      QStringLiteral(", (select string_agg((s->>'step') || ': ' || (s->>'note'), '; ')"
                     " from jsonb_array_elements(steps) s where s->>'note' <> '')"
                     " from checks order by checked_at desc, id limit ?"));
  for (Check::StepId id : Check::kAllSteps) q.addBindValue(Text(Check::StepName(id)));
  q.addBindValue(qlonglong(limit) + 1);
  if (!q.exec()) {
    why = "журнал не прочитан: " + q.lastError().databaseText().section(QLatin1Char('\n'), 0, 0).toStdString();
    return false;
  }
  out.header = QStringList{QStringLiteral("Дата и время"),
                           QStringLiteral("Станция"),
                           QStringLiteral("Программа"),
                           QStringLiteral("Оператор"),
                           QStringLiteral("Заводской номер"),
                           QStringLiteral("Порт"),
                           QStringLiteral("Параметры"),
                           QStringLiteral("Адрес"),
                           QStringLiteral("Версия протокола"),
                           QStringLiteral("Версия ПО"),
                           QStringLiteral("Итог")};
  for (Check::StepId id : Check::kAllSteps) out.header << Text(Check::StepName(id));
  out.header << QStringLiteral("Замечания");
  const int columns = int(out.header.size());
  out.rows.clear();
  out.cut = false;
  while (q.next()) {
    if (out.rows.size() == limit) {
      out.cut = true;
      break;
    }
    QStringList row;
    row.reserve(columns);
    for (int c = 0; c < columns; ++c) row << q.value(c).toString();
    out.rows.push_back(std::move(row));
  }
  return true;
}

}  // namespace Register
