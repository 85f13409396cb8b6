#pragma once
// What "Журнал проверок" shows of the register: the rows a filter lets through
// (serial number, date range, verdict, station), and the figures of its plots
// (first-pass yield per day, the steps that fail most), from either register's rows.
#include <QDate>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace Gui {

// Where the fields are in a register's rows, found by the header's names (-1: none).
struct RegisterColumns {
  int dateTime = -1;
  int serial = -1;
  int verdict = -1;
  int station = -1;
  std::vector<std::pair<QString, int>> steps;  // each step's name and column
};

RegisterColumns FindColumns(const QStringList& header);

struct RegisterFilter {
  QString serial;   // part of the serial number, any letter case; "" for all
  QDate from, to;   // inclusive; invalid for open
  QString verdict;  // a verdict's start ("Годен", "Не годен", "Проверка прервана", "Проверка неполная"), "" for all
  QString station;  // part of the station's name; "" for all
};

bool Matches(const RegisterColumns& columns, const QStringList& row, const RegisterFilter& filter);

struct DayYield {
  QDate day;
  int units = 0;      // serial numbers first checked that day
  int firstPass = 0;  // of those, whose first check failed nothing and was not stopped
};

// Per day, oldest first: the units whose first check in `rows` fell on it, and how
// many of them passed that first check. Rows without a serial number are not units.
std::vector<DayYield> FirstPassYield(const RegisterColumns& columns, const std::vector<const QStringList*>& rows);

// Each step's failures in `rows`, the most first; steps that never failed left out.
std::vector<std::pair<QString, int>> FailingSteps(const RegisterColumns& columns,
                                                  const std::vector<const QStringList*>& rows);

}  // namespace Gui
