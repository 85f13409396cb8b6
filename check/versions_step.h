#pragma once
// "Версии": one status poll; the protocol and software versions it holds are kept
// for the record, and compared with the recipe's where it names them.
#include "check/own_requests.h"

namespace Check {

struct StepContext;

struct VersionsStep {};

void RunStep(StepContext& c, VersionsStep& step, const Outcome* out);

}  // namespace Check
