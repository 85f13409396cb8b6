#include "check/versions_step.h"

#include "check/reply_reading.h"
#include "check/step_context.h"

namespace Check {

void RunStep(StepContext& c, VersionsStep&, const Outcome* out) {
  if (!out) return Send(c, StatusRead(c), "версий");
  if (Repeat(c, *out)) return;
  const auto regs = Registers(*out, c.link.variant.statusRegisterCount);
  if (!regs) return EndStep(c, Verdict::Failed, FaultText(*out));
  auto version = [&](int32_t index) {
    const uint16_t w = (*regs)[static_cast<size_t>(index)];
    return Version{static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w & 0xFF)};
  };
  c.state.protocolVersion = version(c.link.variant.protocolVersionIndex);
  c.state.softwareVersion = version(c.link.variant.softwareVersionIndex);
  bool good = true;
  auto record = [&](const char* name, Version got, const std::optional<Version>& expected) {
    const bool bad = expected && !(*expected == got);
    good = good && !bad;
    c.step().values.push_back({name, VersionText(got), expected ? VersionText(*expected) : "", bad});
    if (bad) AddFault(c, std::string(name) + " " + VersionText(got) + " вместо " + VersionText(*expected));
  };
  record("Версия протокола", *c.state.protocolVersion, c.recipe().protocolVersion);
  record("Версия ПО", *c.state.softwareVersion, c.recipe().softwareVersion);
  EndStep(c, good ? Verdict::Passed : Verdict::Failed);
}

}  // namespace Check
