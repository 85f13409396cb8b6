#pragma once
// "Протокол проверки": what the record of one check holds, and its row in the
// register of checks ("журнал проверок.csv", CSV as a Russian spreadsheet opens it).
// The PDF is drawn from these rows by the window's side; this part is Qt-free.
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "check/check_engine.h"
#include "check/check_steps.h"

namespace Check {

inline constexpr const char* kRecordTitle = "Протокол проверки";
inline constexpr const char* kRegisterFileName = "журнал проверок.csv";

struct RecordHeader {
  std::string dateTime;  // "2026-12-12 14:03:05", local time
  std::string program;   // "vtk_check"
  std::string programVersion;
  std::string operatorName;
  std::string serialNumber;
  std::string port;      // "COM3" or a device path
  std::string settings;  // "9600,n,8,2"
  int32_t address = 1;
  std::string id;       // unique over every station (a UUID): a row sent twice is stored once
  std::string isoTime;  // dateTime with its UTC offset, for a register shared across time zones
  std::string station;  // the test station's own name, "" when not named
};

struct CheckRecord {
  RecordHeader header;
  std::string protocolVersion;  // "1.02", or "" when not read
  std::string softwareVersion;
  std::vector<StepResult> steps;
  Verdict overall = Verdict::Pending;
  bool stopped = false;
};

CheckRecord MakeRecord(const CheckState& state, const RecordHeader& header);

// "Годен", "Не годен", or "Проверка прервана" for a check stopped before its end.
std::string OverallText(const CheckRecord& record);

// The record's head as caption/value pairs, in print order ("Дата и время", ...).
std::vector<std::pair<std::string, std::string>> RecordFields(const CheckRecord& record);

// The values the record shows of a step: its items in one line when all passed;
// only the failed ones, with their measured and expected values, when one failed.
std::vector<Measure> ShownMeasures(const StepResult& step);

// A step's measured values in one line: "ошибок 0 из 100 (0 %, не более 1 %); ...".
std::string MeasuresText(const StepResult& step);

// A file name for the PDF: "протокол_<serial>_<yyyymmdd-hhmmss>.pdf", with characters
// a file system refuses replaced, and a serial number longer than kSerialInFileName
// bytes cut (ended by "…"): the record itself holds it whole.
inline constexpr size_t kSerialInFileName = 64;
std::string RecordFileName(const CheckRecord& record);

// The register's header row and one record's row (CSV with ";", ended by a newline).
std::string RegisterHeaderRow();
std::string RegisterRow(const CheckRecord& record);

// Appends the record's row to the register at `file`, starting it with the
// byte-order mark and the header row when it is new or empty. Several programs may
// append at once (benches sharing a report folder): the file is locked while its
// row is added, and a link to a shared register is written through. A failure
// leaves the register as it was. The system's error, or none when the row is in.
[[nodiscard]] std::error_code WriteRegisterRow(const std::filesystem::path& file, const CheckRecord& record);

// The same, as whether the row is in.
[[nodiscard]] inline bool AppendToRegister(const std::filesystem::path& file, const CheckRecord& record) {
  return !WriteRegisterRow(file, record);
}

}  // namespace Check
