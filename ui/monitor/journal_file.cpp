#include "ui/monitor/journal_file.h"

#include <QDateTime>
#include <QSaveFile>
#include <QStringList>

#include "ui/monitor/traffic_model.h"

namespace Gui {
namespace {

QString CsvField(QString field) {
  if (!field.contains(QLatin1Char(';')) && !field.contains(QLatin1Char('"')) && !field.contains(QLatin1Char('\n')))
    return field;
  field.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return QLatin1Char('"') + field + QLatin1Char('"');
}

}  // namespace

JournalFormat FormatForFile(const QString& path) {
  return path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ? JournalFormat::Csv : JournalFormat::Text;
}

bool SaveJournal(const Monitor::TrafficRecorder& recorder, int64_t wallOffsetUs, const QString& path,
                 JournalFormat format) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const bool csv = format == JournalFormat::Csv;
  const QString separator = csv ? QStringLiteral(";") : QStringLiteral("\t");
  if (csv) file.write(QStringLiteral("Время;Направление;Байты;Смысл;Задержка, мс\n").toUtf8());

  const Monitor::TrafficJournal& journal = recorder.Journal();
  QStringList fields;
  for (size_t i = 0; i < journal.Size(); ++i) {
    const Monitor::TrafficRecord& r = journal.At(i);
    fields = {QDateTime::fromMSecsSinceEpoch((r.timeUs + wallOffsetUs) / 1000).toString(Qt::ISODateWithMs),
              DirectionText(r), HexText(r), MeaningText(r, recorder.ProgramVariant()), DelayText(r)};
    if (csv) {
      for (QString& f : fields) f = CsvField(f);
    }
    file.write((fields.join(separator) + QLatin1Char('\n')).toUtf8());
  }
  return file.commit();
}

}  // namespace Gui
