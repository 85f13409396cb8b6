#pragma once
// Where the check or the search stands: the steps this program shows, the progress
// bar in hundredths of a shown step, and the line beside it.
#include <QString>
#include <optional>
#include <vector>

#include "check/check_engine.h"
#include "check/check_record.h"
#include "check/controller_search.h"

class QLabel;
class QProgressBar;

namespace Gui {

// Whether this program shows a step: the reduced one has no analog outputs.
bool StepShown(Check::StepId id, bool analogPanel);

// The rows of the results table; before the first check, the steps to come.
std::vector<Check::StepResult> ShownSteps(const Check::CheckState& state, bool analogPanel);

// Where the check stands, in hundredths of a shown step. A stopped check stays
// where it was stopped (`stoppedAtUnits`): its skipped steps were not done.
int ProgressUnits(const Check::CheckState& state, bool analogPanel, int stoppedAtUnits);

// What the progress line says once no step runs: a note (a search's outcome, a
// refused start), else how the last check ended.
struct ProgressNote {
  QString note;
  const Check::CheckRecord* record = nullptr;
};

void ShowCheckProgress(QProgressBar& bar, QLabel& line, const Check::CheckState& state, bool analogPanel,
                       int stoppedAtUnits, const ProgressNote& after);
void ShowSearchProgress(QProgressBar& bar, QLabel& line, const Check::SearchState& search);

}  // namespace Gui
