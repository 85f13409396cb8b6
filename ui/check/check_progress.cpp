#include "ui/check/check_progress.h"

#include <QLabel>
#include <QProgressBar>
#include <algorithm>
#include <iterator>

namespace Gui {
namespace {

constexpr int kUnitsPerStep = 100;

bool Finished(const Check::StepResult& step) {
  return step.verdict != Check::Verdict::Pending && step.verdict != Check::Verdict::Running;
}

int ShownStepCount(bool analogPanel) {
  return static_cast<int>(
      std::ranges::count_if(Check::kAllSteps, [analogPanel](Check::StepId id) { return StepShown(id, analogPanel); }));
}

}  // namespace

bool StepShown(Check::StepId id, bool analogPanel) { return id != Check::StepId::Analog || analogPanel; }

std::vector<Check::StepResult> ShownSteps(const Check::CheckState& state, bool analogPanel) {
  std::vector<Check::StepResult> rows;
  if (state.steps.empty()) {
    for (Check::StepId id : Check::kAllSteps)
      if (StepShown(id, analogPanel)) rows.push_back({id, Check::Verdict::Pending, {}, {}});
  } else {
    std::ranges::copy_if(state.steps, std::back_inserter(rows),
                         [analogPanel](const Check::StepResult& step) { return StepShown(step.id, analogPanel); });
  }
  return rows;
}

int ProgressUnits(const Check::CheckState& state, bool analogPanel, int stoppedAtUnits) {
  if (state.stopped) return stoppedAtUnits;
  int units = 0;
  for (const Check::StepResult& step : state.steps) {
    if (!StepShown(step.id, analogPanel)) continue;
    if (Finished(step)) {
      units += kUnitsPerStep;
    } else if (step.verdict == Check::Verdict::Running && step.id == Check::StepId::Link) {
      // Its exchanges are most of a check's time.
      const int32_t planned = std::max(1, state.options.recipe.exchanges);
      units +=
          static_cast<int>(int64_t{kUnitsPerStep} * std::clamp(Check::LinkExchangesMade(state), 0, planned) / planned);
    }
  }
  return units;
}

void ShowCheckProgress(QProgressBar& bar, QLabel& line, const Check::CheckState& state, bool analogPanel,
                       int stoppedAtUnits, const ProgressNote& after) {
  const int total = ShownStepCount(analogPanel);
  bar.setRange(0, total * kUnitsPerStep);
  bar.setValue(ProgressUnits(state, analogPanel, stoppedAtUnits));
  // The step under way, numbered among those shown.
  int number = 0;
  const Check::StepResult* current = nullptr;
  for (const Check::StepResult& step : state.steps) {
    if (!StepShown(step.id, analogPanel)) continue;
    ++number;
    if (step.verdict == Check::Verdict::Running) {
      current = &step;
      break;
    }
  }
  if (state.running && current != nullptr) {
    const std::string_view name = Check::StepName(current->id);
    QString text = QStringLiteral("Шаг %1 из %2: %3")
                       .arg(number)
                       .arg(total)
                       .arg(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    if (current->id == Check::StepId::Link)
      text +=
          QStringLiteral(", обмен %1 из %2").arg(Check::LinkExchangesMade(state)).arg(state.options.recipe.exchanges);
    line.setText(text);
  } else if (Check::CheckBusy(state)) {
    line.setText(QStringLiteral("Выключение выходов"));
  } else if (!after.note.isEmpty()) {
    line.setText(after.note);
  } else if (after.record != nullptr) {
    line.setText(after.record->stopped ? QStringLiteral("Проверка прервана") : QStringLiteral("Проверка завершена"));
  } else {
    line.setText(QString());
  }
}

void ShowSearchProgress(QProgressBar& bar, QLabel& line, const Check::SearchState& search) {
  bar.setRange(Check::kSearchFirstAddress - 1, Check::kSearchLastAddress);
  bar.setValue(std::clamp(search.nextAddress - 1, 0, Check::kSearchLastAddress));
  line.setText(QString::fromStdString(Check::SearchProgressText(search)) + QStringLiteral(", ") +
               QString::fromStdString(Check::SearchSpeedText(search)));
}

}  // namespace Gui
