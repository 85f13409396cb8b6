#pragma once
// The end of vtk_check: the record written to the report folder (the PDF and the
// register's row), the summary on standard output, and the exit code.
#include <string>
#include <vector>

#include "check/check_record.h"
#include "check/register_sink.h"

namespace App {

// Exit code when the PDF or the register's row could not be written: a check
// without its record is not a check, so this wins over 0 and 1.
inline constexpr int kExitRecordNotWritten = 3;

// Writes the record's PDF to reportDir and its row to every register sink (the CSV
// there first), prints the verdicts, the time taken and where the record went (or
// why it did not), and returns the exit code: 0 every step that ran passed, 1 a
// step failed, kExitRecordNotWritten (a row that waits to be sent is not missing).
// Unit n of several run side by side puts "_местоN" in its PDF's name: the units
// end within the same second, with no serial number each perhaps.
int WriteAndReportRecord(const Check::CheckRecord& record, double seconds, const std::string& reportDir,
                         const std::vector<Check::RegisterSink*>& shared = {}, int32_t unit = 0);

}  // namespace App
