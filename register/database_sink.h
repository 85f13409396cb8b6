#pragma once
// The shared register as a sink: a row goes to the outbox beside the records first,
// then every row waiting there (this one and any left by earlier checks) is sent,
// and removed once the database holds it. A database that cannot take rows now
// loses none: they wait for the next check or start.
#include <filesystem>
#include <memory>

#include "check/register_sink.h"
#include "register/register_uri.h"

namespace Register {

class DatabaseRegister;

struct SendReport {
  int sent = 0;
  int waiting = 0;     // still in the outbox
  std::string reason;  // why they wait, "" when none does
};

class DatabaseSink final : public Check::RegisterSink {
 public:
  DatabaseSink(RegisterUri uri, std::filesystem::path reportDir);
  ~DatabaseSink() override;

  std::string Name() const override;
  Check::RegisterOutcome Put(const Check::CheckRecord& record) override;
  // Sends what waits in the outbox.
  SendReport SendWaiting();

 private:
  std::string shown_;
  std::filesystem::path outbox_;
  std::unique_ptr<DatabaseRegister> db_;
};

}  // namespace Register
