#include "check/check_record.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <system_error>

#include "arith/csv_text.h"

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
  return {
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
}

std::string MeasuresText(const StepResult& step) {
  std::string text;
  for (const Measure& m : step.values) {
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
  for (char& c : serial) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '_';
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
  std::vector<std::string> fields{h.dateTime,
                                  h.program + " " + h.programVersion,
                                  h.operatorName,
                                  h.serialNumber,
                                  h.port,
                                  h.settings,
                                  std::to_string(h.address),
                                  Math::CsvDecimal(record.protocolVersion),
                                  Math::CsvDecimal(record.softwareVersion),
                                  OverallText(record)};
  std::string notes;
  for (StepId id : kAllSteps) {
    const auto it =
        std::find_if(record.steps.begin(), record.steps.end(), [id](const StepResult& s) { return s.id == id; });
    fields.emplace_back(it == record.steps.end() ? "" : std::string(VerdictText(it->verdict)));
    if (it != record.steps.end() && !it->note.empty())
      notes += (notes.empty() ? "" : "; ") + std::string(StepName(id)) + ": " + it->note;
  }
  fields.push_back(notes);
  return Math::CsvRow(fields);
}

bool WriteFileAtomically(const fs::path& file, const std::string& bytes) {
  fs::path temp = file;
  temp += ".tmp";
  std::error_code ec;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      out.close();
      fs::remove(temp, ec);
      return false;
    }
  }
  fs::rename(temp, file, ec);
  if (ec) {
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

bool AppendToRegister(const fs::path& file, const CheckRecord& record) {
  std::string text;
  std::error_code ec;
  if (fs::exists(file, ec)) {
    // Only a file we can read whole is replaced; istream::read reports a failed
    // read in its state where the stream buffer's iterator would throw.
    if (!fs::is_regular_file(file, ec)) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::array<char, 4096> chunk{};
    while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0)
      text.append(chunk.data(), static_cast<size_t>(in.gcount()));
    if (in.bad()) return false;
  }
  if (text.empty()) text = std::string(Math::kCsvByteOrderMark) + RegisterHeaderRow();
  if (text.back() != '\n') text += '\n';  // a row cut short by hand stays a row of its own
  text += RegisterRow(record);
  return WriteFileAtomically(file, text);
}

}  // namespace Check
