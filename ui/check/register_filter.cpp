#include "ui/check/register_filter.h"

#include <QHash>
#include <algorithm>
#include <map>

#include "check/check_steps.h"

namespace Gui {
namespace {

QString Text(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
QString Cell(const QStringList& row, int column) {
  QString text = column >= 0 && column < row.size() ? row[column] : QString();
  if (text.startsWith(QLatin1Char('\t'))) text.remove(0, 1);  // the spreadsheet's guard
  return text;
}
QDate DayOf(const QStringList& row, int column) {
  return QDate::fromString(Cell(row, column).left(10), QStringLiteral("yyyy-MM-dd"));
}
// Passed first time: nothing failed and the check was not stopped ("Проверка неполная"
// on a bench without a rig claims no more than what ran).
bool Passed(const QStringList& row, int column) {
  const QString verdict = Cell(row, column);
  return verdict == QStringLiteral("Годен") || verdict.startsWith(QStringLiteral("Проверка неполная"));
}

}  // namespace

RegisterColumns FindColumns(const QStringList& header) {
  RegisterColumns c;
  c.dateTime = int(header.indexOf(QStringLiteral("Дата и время")));
  c.serial = int(header.indexOf(QStringLiteral("Заводской номер")));
  c.verdict = int(header.indexOf(QStringLiteral("Итог")));
  c.station = int(header.indexOf(QStringLiteral("Станция")));
  for (Check::StepId id : Check::kAllSteps) {
    const QString name = Text(Check::StepName(id));
    if (const int at = int(header.indexOf(name)); at >= 0) c.steps.emplace_back(name, at);
  }
  return c;
}

bool Matches(const RegisterColumns& c, const QStringList& row, const RegisterFilter& f) {
  if (!f.serial.isEmpty() && !Cell(row, c.serial).contains(f.serial, Qt::CaseInsensitive)) return false;
  if (!f.station.isEmpty() && !Cell(row, c.station).contains(f.station, Qt::CaseInsensitive)) return false;
  if (!f.verdict.isEmpty() && !Cell(row, c.verdict).startsWith(f.verdict)) return false;
  if (f.from.isValid() || f.to.isValid()) {
    // "yyyy-MM-dd…" orders as its text: no date is parsed per row.
    const QStringView day =
        QStringView(c.dateTime >= 0 && c.dateTime < row.size() ? row[c.dateTime] : QString()).left(10);
    if (day.size() < 10) return false;
    if (f.from.isValid() && day < f.from.toString(Qt::ISODate)) return false;
    if (f.to.isValid() && day > f.to.toString(Qt::ISODate)) return false;
  }
  return true;
}

std::vector<DayYield> FirstPassYield(const RegisterColumns& c, const std::vector<const QStringList*>& rows) {
  // The earliest check of each unit: rows come newest first, so the last seen wins.
  QHash<QString, const QStringList*> first;
  for (const QStringList* row : rows) {
    const QString serial = Cell(*row, c.serial);
    if (serial.isEmpty()) continue;
    auto it = first.find(serial);
    if (it == first.end() || Cell(*row, c.dateTime) <= Cell(**it, c.dateTime)) first.insert(serial, row);
  }
  std::map<QDate, DayYield> days;
  for (const QStringList* row : std::as_const(first)) {
    const QDate day = DayOf(*row, c.dateTime);
    if (!day.isValid()) continue;
    DayYield& d = days[day];
    d.day = day;
    ++d.units;
    if (Passed(*row, c.verdict)) ++d.firstPass;
  }
  std::vector<DayYield> out;
  for (const auto& [day, yield] : days) out.push_back(yield);
  return out;
}

std::vector<std::pair<QString, int>> FailingSteps(const RegisterColumns& c,
                                                  const std::vector<const QStringList*>& rows) {
  std::vector<std::pair<QString, int>> out;
  for (const auto& [name, column] : c.steps) {
    int failed = 0;
    for (const QStringList* row : rows) failed += Cell(*row, column) == QStringLiteral("Не годен") ? 1 : 0;
    if (failed > 0) out.emplace_back(name, failed);
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return out;
}

}  // namespace Gui
