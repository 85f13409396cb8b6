#pragma once
// The end of vtk_check: the record written to the report folder (the PDF and the
// register's row), the summary on standard output, and the exit code.
#include <string>

#include "check/check_record.h"

namespace App {

// Exit code when the PDF or the register's row could not be written: a check
// without its record is not a check, so this wins over 0 and 1.
inline constexpr int kExitRecordNotWritten = 3;

// Writes the record to reportDir, prints the verdicts, the time taken and where
// the record went (or why it did not), and returns the exit code: 0 every step
// that ran passed, 1 a step failed, kExitRecordNotWritten.
int WriteAndReportRecord(const Check::CheckRecord& record, double seconds, const std::string& reportDir);

}  // namespace App
