#pragma once
// The colour a verdict is written in, the same in the step list and the register.
#include <QColor>

#include "check/check_steps.h"

namespace Gui {

// Green, red or grey; invalid (the palette's own) for a step not finished.
inline QColor VerdictColour(Check::Verdict verdict) {
  switch (verdict) {
    case Check::Verdict::Passed: return QColor(0x00, 0x80, 0x00);
    case Check::Verdict::Failed: return QColor(0xC0, 0x00, 0x00);
    case Check::Verdict::Skipped: return QColor(0x70, 0x70, 0x70);
    default: return {};
  }
}

}  // namespace Gui
