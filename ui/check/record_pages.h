#pragma once
// The record laid out on pages and painted: the unit's head, the steps' table, the
// overall verdict with the lines to sign, and "стр. N из M" on each page. A page
// after the first repeats the unit's head in a line (serial number, date and time,
// overall verdict) and the table's heading; a step's row continued on a new page
// carries its step's name again; the verdict and the lines to sign stay together.
#include <QPagedPaintDevice>

#include "check/check_record.h"

namespace Gui {

// The body text's size, in points.
inline constexpr qreal kRecordFontPt = 10;
// The captions under the lines to sign and the page numbers.
inline constexpr qreal kRecordCaptionPt = 8;

// Paints the record onto `device` (a PDF writer, a printer) within its page
// layout's margins, starting new pages as needed. Sizes are in points, so the
// result does not depend on the device's resolution. False when the painter could
// not finish.
bool PaintRecordPages(QPagedPaintDevice& device, const Check::CheckRecord& record);

}  // namespace Gui
