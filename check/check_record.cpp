#include "check/check_record.h"

namespace Check {

CheckRecord MakeRecord(const CheckState&, const RecordHeader& header) { return {header, {}, {}, {}, {}, false}; }
std::string OverallText(const CheckRecord&) { return {}; }
std::vector<std::pair<std::string, std::string>> RecordFields(const CheckRecord&) { return {}; }
std::string MeasuresText(const StepResult&) { return {}; }
std::string RecordFileName(const CheckRecord&) { return {}; }
std::string RegisterHeaderRow() { return {}; }
std::string RegisterRow(const CheckRecord&) { return {}; }
bool AppendToRegister(const std::filesystem::path&, const CheckRecord&) { return false; }
bool WriteFileAtomically(const std::filesystem::path&, const std::string&) { return false; }

}  // namespace Check
