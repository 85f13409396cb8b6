/*
 * Builds and fills the check's results table. MakeStepsTable creates an empty, read-only,
 * three-column table whose rows grow with their wrapped text. ShowStepRows writes one row per
 * StepResult, reusing existing items and setting text only where it differs, then colours the
 * verdict and makes it bold only for a failure. ValuesText joins the measured values and the parts
 * of the note they do not already contain.
 */
#include "ui/check/check_steps_table.h"

#include <QHeaderView>
#include <QTableWidget>
#include <string_view>

#include "check/check_record.h"
#include "ui/check/verdict_colour.h"

namespace Gui {
namespace {

constexpr int kStepColumn = 0;
constexpr int kVerdictColumn = 1;
constexpr int kValuesColumn = 2;

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The measured values in one line, as the record prints them, then the note.
QString ValuesText(const Check::StepResult& step) {
  // Check::MeasuresText formats the values, so they read the same as in the record.
  QString text = QString::fromStdString(Check::MeasuresText(step));
  // A fault the values already show ("Выход 2, 20 мА: не подтверждено") is not said twice.
  for (const QString& part : Text(step.note).split(QStringLiteral("; "), Qt::SkipEmptyParts)) {
    // Each part of the note is added only when it is not already a substring. For example, values
    // "A; B" with note "B; C" give "A; B; C".
    if (!text.contains(part)) text += (text.isEmpty() ? QString() : QStringLiteral("; ")) + part;
  }
  return text;
}

}  // namespace

QTableWidget* MakeStepsTable(QWidget* parent) {
  auto* table = new QTableWidget(0, 3, parent);
  table->setObjectName(QStringLiteral("grd_steps"));
  table->setHorizontalHeaderLabels({QStringLiteral("Шаг"), QStringLiteral("Результат"), QStringLiteral("Значения")});
  table->verticalHeader()->hide();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionMode(QAbstractItemView::NoSelection);
  table->setFocusPolicy(Qt::NoFocus);
  table->setWordWrap(true);
  // The values take what the step's name and verdict leave.
  table->horizontalHeader()->setSectionResizeMode(kStepColumn, QHeaderView::ResizeToContents);
  table->horizontalHeader()->setSectionResizeMode(kVerdictColumn, QHeaderView::ResizeToContents);
  table->horizontalHeader()->setSectionResizeMode(kValuesColumn, QHeaderView::Stretch);
  table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  return table;
}

void ShowStepRows(QTableWidget& table, const std::vector<Check::StepResult>& rows) {
  table.setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const Check::StepResult& step = rows[static_cast<size_t>(r)];
    // Step name, verdict word and values, in column order.
    const QString cells[] = {Text(Check::StepName(step.id)), Text(Check::VerdictText(step.verdict)), ValuesText(step)};
    for (int c = 0; c < 3; ++c) {
      QTableWidgetItem* item = table.item(r, c);
      if (item == nullptr) {
        item = new QTableWidgetItem;
        table.setItem(r, c, item);
      }
      // Leaving unchanged text alone spares the repaint and row re-measure on every refresh during
      // a run.
      if (item->text() != cells[c]) item->setText(cells[c]);
    }
    QTableWidgetItem* verdict = table.item(r, kVerdictColumn);
    const QColor colour = VerdictColour(step.verdict);
    // A verdict without a colour gets the default brush, so a reused item drops its earlier
    // colour.
    verdict->setForeground(colour.isValid() ? QBrush(colour) : QBrush());
    QFont font = verdict->font();
    // Bold is set or cleared on every call, because the items are reused from run to run.
    font.setBold(step.verdict == Check::Verdict::Failed);
    verdict->setFont(font);
  }
}

}  // namespace Gui
