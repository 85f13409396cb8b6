#pragma once
// "Связь": N status polls, each tried once. Fails when more than the recipe's
// share went unanswered, were answered late, failed the checksum, raised an
// exception, came back of another kind, or drew a second answer or a frame that
// answers nothing; reports the reply delay's median and maximum.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check/own_requests.h"

namespace Check {

struct StepContext;

struct LinkStep {
  int32_t sent = 0;
  int32_t noAnswer = 0;
  int32_t crcErrors = 0;
  int32_t exceptions = 0;
  int32_t otherKind = 0;                   // from another address, for another function, of another length
  std::optional<std::string> otherKindOf;  // the first such reply, in words
  std::vector<int64_t> delaysUs;           // of every reply that answered its request
  StrayCounts straysBefore;                // the frames that answered no request, as counted before the step
};

void RunStep(StepContext& c, LinkStep& step, const Outcome* out);

}  // namespace Check
