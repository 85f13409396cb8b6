#include "app/vtk_check/record_output.h"

#include <QString>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "check/csv_register_sink.h"
#include "config/file_error_text.h"
#include "ui/check/check_record_pdf.h"

namespace App {
namespace fs = std::filesystem;

int WriteAndReportRecord(const Check::CheckRecord& record, double seconds, const std::string& reportDir,
                         const std::vector<Check::RegisterSink*>& shared, int32_t unit) {
  fs::path pdf;
  std::error_code pdfError;
  Check::RegisterOutcome local;
  try {
    const fs::path dir = fs::u8path(reportDir);
    std::string name = Check::RecordFileName(record);
    if (unit > 0) name.insert(name.size() - 4, "_место" + std::to_string(unit));
    pdf = dir / fs::u8path(name);
    pdfError = Gui::WriteRecordPdfFile(record, pdf);
    local = Check::CsvRegisterSink(dir / fs::u8path(Check::kRegisterFileName)).Put(record);
  } catch (const std::exception&) {  // a name the file system cannot take
    if (!pdfError) pdfError = std::make_error_code(std::errc::invalid_argument);
    if (local.fate == Check::RowFate::Stored) local = {Check::RowFate::Lost, Module2::FileErrorText(pdfError)};
  }
  bool rowLost = local.fate == Check::RowFate::Lost;
  std::vector<std::string> sharedLines;
  for (Check::RegisterSink* sink : shared) {
    const Check::RegisterOutcome outcome = sink->Put(record);
    const std::string head = "Журнал проверок (" + sink->Name() + "): ";
    if (outcome.fate == Check::RowFate::Stored) sharedLines.push_back(head + "строка записана");
    if (outcome.fate == Check::RowFate::Waiting) {
      sharedLines.push_back(head + "строка ждёт отправки: " + outcome.reason);
      std::fprintf(stderr, "vtk_check: предупреждение: %s\n", (head + outcome.reason).c_str());
    }
    if (outcome.fate == Check::RowFate::Lost) sharedLines.push_back(head + "строка не записана: " + outcome.reason);
    rowLost = rowLost || outcome.fate == Check::RowFate::Lost;
  }

  for (const Check::StepResult& step : record.steps)
    std::printf("%s: %s\n", std::string(Check::StepName(step.id)).c_str(),
                std::string(Check::VerdictText(step.verdict)).c_str());
  std::printf("Итог: %s\nВремя проверки: %.1f с\n", Check::OverallText(record).c_str(), seconds);
  const std::string pdfText = pdfError ? "не записан: " + Module2::FileErrorText(pdfError)
                                       : QString::fromStdU16String(pdf.u16string()).toStdString();
  std::printf("Протокол: %s\n", pdfText.c_str());
  if (local.fate == Check::RowFate::Lost)
    std::printf("Журнал проверок: строка не записана: %s\n", local.reason.c_str());
  for (const std::string& line : sharedLines) std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  if (pdfError || rowLost) return kExitRecordNotWritten;
  return record.overall == Check::Verdict::Failed ? 1 : 0;
}

}  // namespace App
