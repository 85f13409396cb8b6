#pragma once
// "Память": reads the stored Modbus address, writes the same value back and reads
// it again. The address is only ever written with the value just read from it;
// so a memory that ignores writes cannot be told from one that keeps them, and
// the record says so.
#include <cstdint>
#include <optional>

#include "check/own_requests.h"

namespace Check {

struct StepContext;

struct MemoryStep {
  enum class Stage : uint8_t { Read, Write, ReadAgain };
  Stage stage = Stage::Read;
  std::optional<uint8_t> stored;  // as the first read found it
  bool writeConfirmed = false;
};

void RunStep(StepContext& c, MemoryStep& step, const Outcome* out);

}  // namespace Check
