#include "app/vtk_check/units_run.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/vtk_check/record_output.h"
#include "app/vtk_check/stop_signals.h"

#ifndef _WIN32
#include <csignal>
#endif

namespace App {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// One unit's own command line: the shared arguments, its port, serial number and address.
QStringList UnitArguments(const CheckArguments& a, size_t i) {
  QStringList args{QStringLiteral("--port"),     Q(a.ports[i]), QStringLiteral("--unit"),   QString::number(i + 1),
                   QStringLiteral("--settings"), Q(a.settings), QStringLiteral("--report"), Q(a.reportDir)};
  if (a.find) args << QStringLiteral("--find");
  if (!a.addresses.empty())
    args << QStringLiteral("--address") << QString::number(a.addresses.size() == 1 ? a.addresses[0] : a.addresses[i]);
  if (!a.serials.empty()) args << QStringLiteral("--serial") << Q(a.serials[i]);
  if (!a.recipe.empty()) args << QStringLiteral("--recipe") << Q(a.recipe);
  if (!a.operatorName.empty()) args << QStringLiteral("--operator") << Q(a.operatorName);
  if (a.io) args << QStringLiteral("--io");
  if (a.replyTimeoutMs) args << QStringLiteral("--reply-timeout") << QString::number(*a.replyTimeoutMs);
  if (!a.station.empty()) args << QStringLiteral("--station") << Q(a.station);
  if (!a.registerUri.empty()) args << QStringLiteral("--register") << Q(a.registerUri);
  return args;
}

struct Unit {
  std::unique_ptr<QProcess> process;
  QByteArray out;
  QByteArray errTail;  // stderr not yet ended by a newline
  QByteArray lastReason;
  int code = -1;
};

// Passes the unit's finished stderr lines on, marked with its place.
void ForwardLines(Unit& unit, size_t place, bool all) {
  unit.errTail += unit.process->readAllStandardError();
  qsizetype end = all ? unit.errTail.size() : unit.errTail.lastIndexOf('\n') + 1;
  if (end <= 0) return;
  for (const QByteArray& line : unit.errTail.left(end).split('\n')) {
    if (line.isEmpty()) continue;
    if (line.startsWith("vtk_check: ")) unit.lastReason = line.mid(11);
    std::fprintf(stderr, "[%zu] %s\n", place, line.constData());
  }
  unit.errTail.remove(0, end);
}

QByteArray LineAfter(const QByteArray& out, const char* head) {
  for (const QByteArray& line : out.split('\n'))
    if (line.startsWith(head)) return line.mid(qsizetype(std::strlen(head)));
  return {};
}

}  // namespace

int WorstExitCode(const std::vector<int>& codes) {
  for (int worst : {kExitRecordNotWritten, 2, 1})
    if (std::find(codes.begin(), codes.end(), worst) != codes.end()) return worst;
  return 0;
}

int RunUnitsSideBySide(const CheckArguments& a) {
  const StopSignals stop;
  const QString self = QCoreApplication::applicationFilePath();
  std::vector<Unit> units(a.ports.size());
  for (size_t i = 0; i < units.size(); ++i) {
    units[i].process = std::make_unique<QProcess>();
    units[i].process->start(self, UnitArguments(a, i));
  }
  bool forwarded = false;
  for (bool running = true; running;) {
    running = false;
    for (size_t i = 0; i < units.size(); ++i) {
      Unit& u = units[i];
      if (u.code >= 0) continue;
      if (u.process->state() != QProcess::NotRunning && !u.process->waitForFinished(20)) {
        running = true;
        ForwardLines(u, i + 1, false);
        continue;
      }
      u.out += u.process->readAllStandardOutput();
      ForwardLines(u, i + 1, true);
      if (u.process->exitStatus() == QProcess::CrashExit || u.process->error() == QProcess::FailedToStart) {
        u.code = kExitRecordNotWritten;  // no record can be counted on
        if (u.lastReason.isEmpty())
          u.lastReason = "процесс проверки не завершился: " + u.process->errorString().toUtf8();
      } else {
        u.code = u.process->exitCode();
      }
    }
#ifndef _WIN32
    // A terminal's Ctrl+C reaches the units too; a signal sent to this process alone must.
    if (stop.Caught() != 0 && !forwarded) {
      forwarded = true;
      for (Unit& u : units)
        if (u.code < 0 && u.process->processId() > 0) ::kill(pid_t(u.process->processId()), stop.Caught());
    }
#endif
  }

  std::vector<int> codes;
  for (size_t i = 0; i < units.size(); ++i) {
    Unit& u = units[i];
    u.out += u.process->readAllStandardOutput();
    for (const QByteArray& line : u.out.split('\n'))
      if (!line.isEmpty()) std::fprintf(stderr, "[%zu] %s\n", i + 1, line.constData());
    const std::string serial = a.serials.empty() ? std::string("—") : a.serials[i];
    QByteArray what = LineAfter(u.out, "Итог: ");
    if (what.isEmpty()) what = u.lastReason.isEmpty() ? QByteArray("проверка не проведена") : u.lastReason;
    QByteArray record = LineAfter(u.out, "Протокол: ");
    std::printf("Место %zu: %s, %s: %s; протокол: %s; код %d\n", i + 1, a.ports[i].c_str(), serial.c_str(),
                what.constData(), record.isEmpty() ? "нет" : record.constData(), u.code);
    // A unit ended by a signal of its own (not this process's) did not finish its check.
    codes.push_back(u.code >= 128 && stop.Caught() == 0 ? 2 : u.code);
  }
  std::fflush(stdout);
  const int worst = WorstExitCode(codes);
  if (stop.Caught() != 0 && worst != kExitRecordNotWritten) return stop.ExitCode();
  return worst;
}

}  // namespace App
