#include "ui/check/check_record_pdf.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

#include "config/file_replace.h"
#include "ui/check/record_pages.h"

namespace Gui {

QPageLayout RecordPageLayout() {
  return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                     QMarginsF(kRecordMarginLeftMm, kRecordMarginMm, kRecordMarginMm, kRecordMarginMm),
                     QPageLayout::Millimeter);
}

std::error_code WriteRecordPdfFile(const Check::CheckRecord& record, const std::filesystem::path& file) {
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // Points fall on whole pixels at 720 dpi (10 pt = 100, 8 pt = 80): Qt rounds a
    // font to whole pixels, which at 300 dpi makes 8 pt 7.92.
    writer.setResolution(720);
    writer.setPageLayout(RecordPageLayout());
    writer.setTitle(QString::fromUtf8(Check::kRecordTitle));
    writer.setCreator(QString::fromStdString(record.header.program));
    if (!PaintRecordPages(writer, record)) return std::make_error_code(std::errc::io_error);
  }
  return Module2::ReplaceFile(file, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

bool WriteRecordPdf(const Check::CheckRecord& record, const QString& file) {
  return !WriteRecordPdfFile(record, std::filesystem::path(file.toStdU16String()));
}

}  // namespace Gui
