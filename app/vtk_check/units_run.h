#pragma once
// Several units at once: one vtk_check process per port, side by side, each on its
// own line at its own pace with its own record and register row. A stop signal is
// passed to every unit, which stops as one alone does (outputs off, 4-20 mA at 4 mA).
// Prints one summary line per unit on standard output (their own output goes to
// standard error, each line marked with its place) and returns the worst exit code
// by the order 3, 2, 1, 0; 128+N when stopped by signal N and every record is written.
#include "app/vtk_check/check_arguments.h"

namespace App {

int RunUnitsSideBySide(const CheckArguments& arguments);

// The worst of the units' exit codes: 3, then 2, then 1, then 0.
int WorstExitCode(const std::vector<int>& codes);

}  // namespace App
