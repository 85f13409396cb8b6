#pragma once
// "Протокол проверки" as a PDF, drawn with Qt's own means (QTextDocument onto a
// QPdfWriter). Needs a QGuiApplication for fonts; no window. Shared by the check
// window and vtk_check.
#include <QString>
#include <QTextDocument>
#include <filesystem>
#include <system_error>

#include "check/check_record.h"

namespace Gui {

// The body text's size, and the page's margins (A4), for a record a technician
// reads and signs on paper.
inline constexpr qreal kRecordFontPt = 10;
inline constexpr qreal kRecordMarginLeftMm = 20;  // room to file it
inline constexpr qreal kRecordMarginMm = 15;      // top, right, bottom

// The record laid out as a document: the head fields, one row per step with its
// verdict, values and note, the overall verdict and the lines to sign. Sizes are in
// points, so a printer lays it out at its own resolution. Printing uses it too.
void FillRecordDocument(QTextDocument& document, const Check::CheckRecord& record);

// Writes the record to `file` as an A4 PDF of as many pages as it needs, each
// numbered, through a temporary file that replaces it (Module2::ReplaceFile), so no
// half-written record is left. Nothing in it depends on the screen's resolution.
// The system's error, or none when written.
[[nodiscard]] std::error_code WriteRecordPdfFile(const Check::CheckRecord& record, const std::filesystem::path& file);

// The same, as whether it was written (the window's use).
[[nodiscard]] bool WriteRecordPdf(const Check::CheckRecord& record, const QString& file);

}  // namespace Gui
