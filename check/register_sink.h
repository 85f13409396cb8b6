#pragma once
// Where a check's row goes: the register beside the records (CSV) and, for stations
// that share one, a database. Each sink says whether the row is in, waits safely to
// be sent, or is lost; the check's verdict never depends on it.
#include <string>

#include "check/check_record.h"

namespace Check {

enum class RowFate {
  Stored,   // the register holds the row
  Waiting,  // kept beside the records, sent when the register takes rows again
  Lost,     // neither: the check has no register row
};

struct RegisterOutcome {
  RowFate fate = RowFate::Stored;
  std::string reason;  // one line, "" when stored
};

class RegisterSink {
 public:
  virtual ~RegisterSink() = default;
  // What the register is called in a summary line ("журнал проверок.csv", a database).
  virtual std::string Name() const = 0;
  virtual RegisterOutcome Put(const CheckRecord& record) = 0;
};

}  // namespace Check
