/*
 * Writes the recorder's journal to a file as tab-separated UTF-8 text or as CSV, choosing the
 * format from the file name's extension. SaveJournal builds the whole file in memory: a byte-order
 * mark and header line first for CSV, then one line per record from oldest to newest. The field
 * texts come from the same functions the monitor's table uses, so a saved row reads like a shown
 * one. The bytes then go to Module2::ReplaceFile in a single call.
 */
#include "ui/monitor/journal_file.h"

#include <QDateTime>
#include <QStringList>
#include <string>
#include <vector>

#include "arith/csv_text.h"
#include "config/file_replace.h"
#include "ui/monitor/traffic_model.h"

namespace Gui {

JournalFormat FormatForFile(const QString& path) {
  // The comparison ignores case, so "log.CSV" also gives CSV.
  return path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ? JournalFormat::Csv : JournalFormat::Text;
}

std::error_code SaveJournal(const Monitor::TrafficRecorder& recorder, int64_t wallOffsetUs, const QString& path,
                            JournalFormat format) {
  QByteArray file;
  const bool csv = format == JournalFormat::Csv;
  // Through a gateway speaking Modbus TCP, each frame's transaction number after its
  // direction; a serial line's file is as it was.
  const bool numbers = recorder.TransactionsSeen();
  if (csv) {
    file.append(Math::kCsvByteOrderMark.data(), static_cast<qsizetype>(Math::kCsvByteOrderMark.size()));
    std::vector<std::string> fields = {"Время", "Направление", "Байты", "Смысл", "Задержка, мс"};
    // Index 2 puts the transaction column after direction and before bytes; the data cells and
    // text fields are inserted at the same place, so header and rows stay aligned.
    if (numbers) fields.insert(fields.begin() + 2, "Транзакция");
    file.append(Math::CsvRow(fields).c_str());
  }

  const Monitor::TrafficJournal& journal = recorder.Journal();
  for (size_t i = 0; i < journal.Size(); ++i) {
    const Monitor::TrafficRecord& r = journal.At(i);
    // timeUs is monotonic; adding the offset gives microseconds since the epoch, and integer
    // division truncates to whole milliseconds (1 234 567 µs becomes 1234 ms).
    const QString time = QDateTime::fromMSecsSinceEpoch((r.timeUs + wallOffsetUs) / 1000).toString(Qt::ISODateWithMs);
    const QString meaning = MeaningText(r, recorder.ProgramVariant());
    if (csv) {
      // The delay is the program's own number; the texts are guarded against reading as formulas.
      std::vector<Math::CsvCell> cells = {{time.toStdString()},
                                          {DirectionText(r).toStdString()},
                                          {HexText(r).toStdString()},
                                          {meaning.toStdString()},
                                          {Math::CsvDecimal(DelayText(r).toStdString()), Math::CsvCell::Kind::Number}};
      if (numbers) cells.insert(cells.begin() + 2, {TransactionText(r).toStdString(), Math::CsvCell::Kind::Number});
      file.append(Math::CsvRow(cells).c_str());
    } else {
      // Five fields per line, six with the transaction number, always in the header's order.
      QStringList text = {time, DirectionText(r), HexText(r), meaning, DelayText(r)};
      if (numbers) text.insert(2, TransactionText(r));
      file.append((text.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8());
    }
  }
  // The UTF-16 form keeps non-ASCII file names intact when they become a filesystem path.
  return Module2::ReplaceFile(std::filesystem::path(path.toStdU16String()),
                              std::string_view(file.constData(), static_cast<size_t>(file.size())));
}

}  // namespace Gui
