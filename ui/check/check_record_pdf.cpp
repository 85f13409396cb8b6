#include "ui/check/check_record_pdf.h"

#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>

namespace Gui {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

QString Cell(const QString& text, const char* style = "") {
  return QStringLiteral("<td style=\"%1\">%2</td>").arg(QString::fromLatin1(style), text.toHtmlEscaped());
}

}  // namespace

void FillRecordDocument(QTextDocument& document, const Check::CheckRecord& record) {
  QString html = QStringLiteral("<h2>%1</h2><table cellspacing=\"0\" cellpadding=\"3\">")
                     .arg(QString::fromUtf8(Check::kRecordTitle).toHtmlEscaped());
  for (const auto& [caption, value] : Check::RecordFields(record))
    html += "<tr>" + Cell(Q(caption), "font-weight:bold") + Cell(Q(value)) + "</tr>";
  html += QStringLiteral("</table><br><table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" width=\"100%\">");
  html += "<tr>" + Cell(QStringLiteral("Проверка"), "font-weight:bold") +
          Cell(QStringLiteral("Итог"), "font-weight:bold") + Cell(QStringLiteral("Измерено"), "font-weight:bold") +
          Cell(QStringLiteral("Замечание"), "font-weight:bold") + "</tr>";
  for (const Check::StepResult& step : record.steps) {
    const char* colour = step.verdict == Check::Verdict::Failed ? "color:#C00000;font-weight:bold" : "";
    html += "<tr>" + Cell(Q(std::string(Check::StepName(step.id)))) +
            Cell(Q(std::string(Check::VerdictText(step.verdict))), colour) + Cell(Q(Check::MeasuresText(step))) +
            Cell(Q(step.note)) + "</tr>";
  }
  html += QStringLiteral("</table><h3>Итог: %1</h3>").arg(Q(Check::OverallText(record)).toHtmlEscaped());
  document.setHtml(html);
}

bool WriteRecordPdf(const Check::CheckRecord& record, const QString& file) {
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) return false;
  {
    QPdfWriter writer(&out);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(300);
    writer.setTitle(QString::fromUtf8(Check::kRecordTitle));
    writer.setCreator(Q(record.header.program));
    QTextDocument document;
    FillRecordDocument(document, record);
    document.setPageSize(writer.pageLayout().paintRectPixels(writer.resolution()).size());
    document.print(&writer);
  }
  return out.commit();
}

}  // namespace Gui
