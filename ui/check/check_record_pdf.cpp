#include "ui/check/check_record_pdf.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>

#include "config/file_replace.h"

namespace Gui {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

QString Cell(const QString& text, const char* style = "") {
  return QStringLiteral("<td style=\"%1\">%2</td>").arg(QString::fromLatin1(style), text.toHtmlEscaped());
}

// The step's measured values one to a line, each with its limit (items that all
// passed in one line).
QString MeasuresCell(const Check::StepResult& step) {
  QStringList lines;
  for (const Check::Measure& m : Check::ShownMeasures(step)) {
    Check::StepResult one;
    one.values = {m};
    lines << Q(Check::MeasuresText(one)).toHtmlEscaped();
  }
  return QStringLiteral("<td>%1</td>").arg(lines.join(QStringLiteral("<br>")));
}

// "Проверил: ____ / name /", with what goes on each line under it, and the date.
QString SignatureLines(const Check::CheckRecord& record) {
  const QString line = QStringLiteral("______________________");
  const QString name = record.header.operatorName.empty() ? line : Q(record.header.operatorName).toHtmlEscaped();
  return QStringLiteral(
             "<br><table cellspacing=\"0\" cellpadding=\"2\">"
             "<tr><td>Проверил:</td><td align=\"center\">%1</td><td>/</td><td align=\"center\">%2</td><td>/</td></tr>"
             "<tr><td></td><td align=\"center\" style=\"font-size:7pt\">подпись</td><td></td>"
             "<td align=\"center\" style=\"font-size:7pt\">фамилия, инициалы</td><td></td></tr>"
             "<tr><td><br>Дата:</td><td align=\"center\"><br>%1</td><td></td><td></td><td></td></tr></table>")
      .arg(line, name);
}

// "стр. 2 из 3" at the foot of each page, in the bottom margin's upper half.
void PageFoot(QPainter& painter, const QRectF& body, int page, int pages, qreal lineHeight) {
  const QRectF foot(body.left(), body.bottom() + lineHeight * 0.5, body.width(), lineHeight * 1.5);
  painter.drawText(foot, Qt::AlignRight | Qt::AlignTop, QStringLiteral("стр. %1 из %2").arg(page).arg(pages));
}

}  // namespace

void FillRecordDocument(QTextDocument& document, const Check::CheckRecord& record) {
  QFont font = document.defaultFont();
  font.setPointSizeF(kRecordFontPt);  // points, never pixels: the same size on any device
  document.setDefaultFont(font);
  QString html = QStringLiteral(
                     "<p style=\"font-size:16pt;font-weight:bold\">%1</p><table cellspacing=\"0\" "
                     "cellpadding=\"2\">")
                     .arg(QString::fromUtf8(Check::kRecordTitle).toHtmlEscaped());
  for (const auto& [caption, value] : Check::RecordFields(record))
    html += "<tr>" + Cell(Q(caption), "font-weight:bold") + Cell(Q(value)) + "</tr>";
  html += QStringLiteral("</table><br><table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" width=\"100%\">");
  // Widths in per cent of the page: the measured values and the notes get the room.
  html += QStringLiteral(
      "<tr><td width=\"17%\" style=\"font-weight:bold\">Проверка</td>"
      "<td width=\"14%\" style=\"font-weight:bold\">Итог</td>"
      "<td width=\"36%\" style=\"font-weight:bold\">Измерено</td>"
      "<td width=\"33%\" style=\"font-weight:bold\">Замечание</td></tr>");
  for (const Check::StepResult& step : record.steps) {
    const char* colour = step.verdict == Check::Verdict::Failed ? "color:#C00000;font-weight:bold" : "";
    html += "<tr>" + Cell(Q(std::string(Check::StepName(step.id)))) +
            Cell(Q(std::string(Check::VerdictText(step.verdict))), colour) + MeasuresCell(step) + Cell(Q(step.note)) +
            "</tr>";
  }
  html += QStringLiteral("</table><p style=\"font-size:12pt;font-weight:bold\">Итог: %1</p>")
              .arg(Q(Check::OverallText(record)).toHtmlEscaped());
  html += SignatureLines(record);
  document.setHtml(html);
}

std::error_code WriteRecordPdfFile(const Check::CheckRecord& record, const std::filesystem::path& file) {
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(300);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(kRecordMarginLeftMm, kRecordMarginMm, kRecordMarginMm, kRecordMarginMm),
                                     QPageLayout::Millimeter));
    writer.setTitle(QString::fromUtf8(Check::kRecordTitle));
    writer.setCreator(Q(record.header.program));

    // The layout measures on the writer itself (300 dpi): on the screen's
    // resolution a point would come out as large as the screen's dpi makes it.
    QTextDocument document;
    document.documentLayout()->setPaintDevice(&writer);
    FillRecordDocument(document, record);
    document.setDocumentMargin(0);
    QPainter painter(&writer);
    painter.setFont(document.defaultFont());
    const qreal lineHeight = painter.fontMetrics().height();
    // The foot's line takes the last two lines of the body's height.
    const QRectF area(QPointF(0, 0), QSizeF(writer.pageLayout().paintRectPixels(writer.resolution()).size()));
    const QRectF body(area.topLeft(), QSizeF(area.width(), area.height() - 2 * lineHeight));
    document.setPageSize(body.size());
    const int pages = document.pageCount();
    for (int page = 0; page < pages; ++page) {
      if (page > 0) writer.newPage();
      painter.save();
      painter.translate(0, -page * body.height());
      // The clip is a little wider than the body so that the table's right border,
      // drawn on the body's edge, is not cut.
      document.drawContents(&painter, QRectF(0, page * body.height(), body.width() + lineHeight, body.height()));
      painter.restore();
      PageFoot(painter, body, page + 1, pages, lineHeight);
    }
    if (!painter.end()) return std::make_error_code(std::errc::io_error);
  }
  return Module2::ReplaceFile(file, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

bool WriteRecordPdf(const Check::CheckRecord& record, const QString& file) {
  return !WriteRecordPdfFile(record, std::filesystem::path(file.toStdU16String()));
}

}  // namespace Gui
