#include "app/vtk_check/record_output.h"

#include <QString>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "config/file_error_text.h"
#include "ui/check/check_record_pdf.h"

namespace App {
namespace fs = std::filesystem;

int WriteAndReportRecord(const Check::CheckRecord& record, double seconds, const std::string& reportDir) {
  fs::path pdf;
  std::error_code pdfError;
  std::error_code rowError;
  try {
    const fs::path dir = fs::u8path(reportDir);
    pdf = dir / fs::u8path(Check::RecordFileName(record));
    pdfError = Gui::WriteRecordPdfFile(record, pdf);
    rowError = Check::WriteRegisterRow(dir / fs::u8path(Check::kRegisterFileName), record);
  } catch (const std::exception&) {  // a name the file system cannot take
    if (!pdfError) pdfError = std::make_error_code(std::errc::invalid_argument);
    if (!rowError) rowError = std::make_error_code(std::errc::invalid_argument);
  }

  for (const Check::StepResult& step : record.steps)
    std::printf("%s: %s\n", std::string(Check::StepName(step.id)).c_str(),
                std::string(Check::VerdictText(step.verdict)).c_str());
  std::printf("Итог: %s\nВремя проверки: %.1f с\n", Check::OverallText(record).c_str(), seconds);
  const std::string pdfText = pdfError ? "не записан: " + Module2::FileErrorText(pdfError)
                                       : QString::fromStdU16String(pdf.u16string()).toStdString();
  std::printf("Протокол: %s\n", pdfText.c_str());
  if (rowError) std::printf("Журнал проверок: строка не записана: %s\n", Module2::FileErrorText(rowError).c_str());
  std::fflush(stdout);
  if (pdfError || rowError) return kExitRecordNotWritten;
  return record.overall == Check::Verdict::Failed ? 1 : 0;
}

}  // namespace App
