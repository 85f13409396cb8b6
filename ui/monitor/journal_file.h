#pragma once
// The exchange journal saved as UTF-8: one line per frame with ISO time,
// direction, bytes in hex, meaning and reply delay. Plain text separates the
// fields with tabs; CSV follows the shared spreadsheet rule (arith/csv_text.h):
// a byte-order mark, a header line, ";" with quoting as needed, decimal comma.
#include <QString>
#include <cstdint>
#include <system_error>

#include "monitor/traffic_recorder.h"

namespace Gui {

enum class JournalFormat { Text, Csv };

// CSV when the name ends in ".csv", text otherwise.
JournalFormat FormatForFile(const QString& path);

// Every frame of the journal, oldest first, written whole (Module2::ReplaceFile).
// The system's error when the file cannot be written (an existing file is then left
// as it was), or none.
[[nodiscard]] std::error_code SaveJournal(const Monitor::TrafficRecorder& recorder, int64_t wallOffsetUs,
                                          const QString& path, JournalFormat format);

}  // namespace Gui
