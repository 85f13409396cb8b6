#pragma once
// The register as "журнал проверок.csv" in the report folder: the default, no server.
#include <filesystem>

#include "check/register_sink.h"

namespace Check {

class CsvRegisterSink final : public RegisterSink {
 public:
  explicit CsvRegisterSink(std::filesystem::path file) : file_(std::move(file)) {}
  std::string Name() const override { return kRegisterFileName; }
  RegisterOutcome Put(const CheckRecord& record) override;

 private:
  std::filesystem::path file_;
};

}  // namespace Check
