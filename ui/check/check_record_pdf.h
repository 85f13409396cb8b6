#pragma once
// "Протокол проверки" as a PDF, painted with Qt's own means onto a QPdfWriter.
// Needs a QGuiApplication for fonts; no window. Shared by the check window and
// vtk_check.
#include <QPageLayout>
#include <QString>
#include <filesystem>
#include <system_error>

#include "check/check_record.h"
#include "ui/check/record_pages.h"

namespace Gui {

// The page's margins (A4), for a record a technician reads, signs and files.
inline constexpr qreal kRecordMarginLeftMm = 20;  // room to file it
inline constexpr qreal kRecordMarginMm = 15;      // top, right, bottom

// A4 with those margins: the PDF's, and the printer's before its dialog.
QPageLayout RecordPageLayout();

// Writes the record to `file` as an A4 PDF of as many pages as it needs, each
// numbered, through a temporary file that replaces it (Module2::ReplaceFile), so no
// half-written record is left. Nothing in it depends on the screen's resolution.
// The system's error, or none when written.
[[nodiscard]] std::error_code WriteRecordPdfFile(const Check::CheckRecord& record, const std::filesystem::path& file);

// The same, as whether it was written (the window's use).
[[nodiscard]] bool WriteRecordPdf(const Check::CheckRecord& record, const QString& file);

}  // namespace Gui
