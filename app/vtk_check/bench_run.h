#pragma once
// The unattended check: open the port, find the controller if asked, run the
// check paced by the line, write the record and the register row. Returns the
// exit code: 0 every step that ran passed, 1 a step failed, 2 the check could not
// run (or the port vanished), 3 the record was not written, 128+N stopped by signal N.
#include "app/vtk_check/check_arguments.h"

namespace App {

int RunBenchCheck(const CheckArguments& arguments);

}  // namespace App
