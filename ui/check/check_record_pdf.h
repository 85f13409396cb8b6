#pragma once
// "Протокол проверки" as a PDF, drawn with Qt's own means (QTextDocument onto a
// QPdfWriter). Needs a QGuiApplication for fonts; no window. Shared by the check
// window and vtk_check.
#include <QString>
#include <QTextDocument>

#include "check/check_record.h"

namespace Gui {

// The record laid out as a document: the head fields, one row per step with its
// verdict, values and note, and the overall verdict. Printing uses it too.
void FillRecordDocument(QTextDocument& document, const Check::CheckRecord& record);

// Writes the record to `file` (A4) through a temporary file that replaces it in one
// rename, so no half-written record is left. False when it could not be written.
[[nodiscard]] bool WriteRecordPdf(const Check::CheckRecord& record, const QString& file);

}  // namespace Gui
