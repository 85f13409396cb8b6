#include "check/check_record.h"

#include <algorithm>
#include <string_view>

#include "arith/csv_text.h"
#include "config/file_append.h"

namespace Check {
namespace fs = std::filesystem;

CheckRecord MakeRecord(const CheckState& state, const RecordHeader& header) {
  CheckRecord record;
  record.header = header;
  if (state.protocolVersion) record.protocolVersion = VersionText(*state.protocolVersion);
  if (state.softwareVersion) record.softwareVersion = VersionText(*state.softwareVersion);
  record.steps = state.steps;
  record.overall = OverallVerdict(state);
  record.stopped = state.stopped;
  return record;
}

std::string OverallText(const CheckRecord& record) {
  if (record.overall == Verdict::Failed) return "Не годен";
  if (record.stopped || (record.overall != Verdict::Passed && record.overall != Verdict::Skipped))
    return "Проверка прервана";
  if (record.overall == Verdict::Passed) return "Годен";
  // Not all was checked: the record names what was not, and claims nothing for it.
  std::string gaps;
  for (const StepResult& step : record.steps)
    if (step.verdict == Verdict::Skipped && step.applies)
      gaps += (gaps.empty() ? "" : ", ") + std::string(StepName(step.id));
  return gaps.empty() ? "Проверка неполная" : "Проверка неполная, не проверено: " + gaps;
}

std::vector<std::pair<std::string, std::string>> RecordFields(const CheckRecord& record) {
  const RecordHeader& h = record.header;
  auto orDash = [](const std::string& s) { return s.empty() ? std::string("—") : s; };
  std::vector<std::pair<std::string, std::string>> fields{
      {"Дата и время", h.dateTime},
      {"Программа", h.program + " " + h.programVersion},
      {"Оператор", orDash(h.operatorName)},
      {"Заводской номер", orDash(h.serialNumber)},
      {"Порт", h.port},
      {"Параметры линии", h.settings},
      {"Адрес устройства", std::to_string(h.address)},
      {"Версия протокола", orDash(record.protocolVersion)},
      {"Версия ПО", orDash(record.softwareVersion)},
      {"Итог", OverallText(record)},
  };
  // A named station is part of the head; an unnamed one leaves the head as it always was.
  if (!h.station.empty()) fields.insert(fields.begin() + 1, {"Станция", h.station});
  return fields;
}

std::vector<Measure> ShownMeasures(const StepResult& step) {
  const auto& v = step.values;
  const bool itemFailed = std::any_of(v.begin(), v.end(), [](const Measure& m) { return m.item && m.failed; });
  const bool allPassed = !itemFailed && step.verdict == Verdict::Passed && !step.itemsChecked.empty();
  std::vector<Measure> shown;
  bool summarised = false;
  for (const Measure& m : v) {
    if (!m.item || (itemFailed && m.failed) || (!itemFailed && !allPassed)) {
      shown.push_back(m);
    } else if (allPassed && !summarised) {
      shown.push_back({step.itemsChecked, "как задано", "", false});
      summarised = true;
    }
  }
  return shown;
}

std::string MeasuresText(const StepResult& step) {
  std::string text;
  for (const Measure& m : ShownMeasures(step)) {
    if (!text.empty()) text += "; ";
    text += m.name + ": " + m.value;
    if (!m.limit.empty()) text += " (норма " + m.limit + ")";
  }
  return text;
}

std::string RecordFileName(const CheckRecord& record) {
  std::string stamp;
  for (char c : record.header.dateTime)
    if (c >= '0' && c <= '9') stamp += c;
  if (stamp.size() > 8) stamp.insert(8, "-");
  std::string serial = record.header.serialNumber.empty() ? "без_номера" : record.header.serialNumber;
  if (serial.size() > kSerialInFileName) {
    // Cut before a UTF-8 continuation byte would split a letter.
    size_t cut = kSerialInFileName - 3;
    while (cut > 0 && (static_cast<unsigned char>(serial[cut]) & 0xC0) == 0x80) --cut;
    serial = serial.substr(0, cut) + "…";
  }
  for (char& c : serial) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '_';
  }
  return "протокол_" + serial + "_" + stamp + ".pdf";
}

std::string RegisterHeaderRow() {
  std::vector<std::string> fields{"Дата и время", "Программа", "Оператор",         "Заводской номер", "Порт",
                                  "Параметры",    "Адрес",     "Версия протокола", "Версия ПО",       "Итог"};
  for (StepId id : kAllSteps) fields.emplace_back(StepName(id));
  fields.emplace_back("Замечания");
  return Math::CsvRow(fields);
}

std::string RegisterRow(const CheckRecord& record) {
  const RecordHeader& h = record.header;
  using Kind = Math::CsvCell::Kind;
  // Versions stay as the controller gave them ("3.10"), never the number 3,1.
  std::vector<Math::CsvCell> cells{{h.dateTime},
                                   {h.program + " " + h.programVersion},
                                   {h.operatorName},
                                   {h.serialNumber},
                                   {h.port},
                                   {h.settings},
                                   {std::to_string(h.address), Kind::Number},
                                   {record.protocolVersion, Kind::Code},
                                   {record.softwareVersion, Kind::Code},
                                   {OverallText(record)}};
  std::string notes;
  for (StepId id : kAllSteps) {
    const auto it =
        std::find_if(record.steps.begin(), record.steps.end(), [id](const StepResult& s) { return s.id == id; });
    cells.push_back({it == record.steps.end() ? "" : std::string(VerdictText(it->verdict))});
    if (it != record.steps.end() && !it->note.empty())
      notes += (notes.empty() ? "" : "; ") + std::string(StepName(id)) + ": " + it->note;
  }
  cells.push_back({notes});
  return Math::CsvRow(cells);
}

std::error_code WriteRegisterRow(const fs::path& file, const CheckRecord& record) {
  try {
    return Module2::AppendToFile(file, std::string(Math::kCsvByteOrderMark) + RegisterHeaderRow(), RegisterRow(record));
  } catch (const std::exception&) {
    return std::make_error_code(std::errc::not_enough_memory);
  }
}

}  // namespace Check
