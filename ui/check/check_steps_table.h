#pragma once
// The check's results table: one row a step, with its verdict in its colour and its
// measured values and note in one cell.
#include <vector>

#include "check/check_steps.h"

class QTableWidget;
class QWidget;

namespace Gui {

// The table, empty: "Шаг", "Результат", "Значения".
QTableWidget* MakeStepsTable(QWidget* parent);

// Shows `rows` in the table, touching only the cells whose text changed.
void ShowStepRows(QTableWidget& table, const std::vector<Check::StepResult>& rows);

}  // namespace Gui
