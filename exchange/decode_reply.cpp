#include "exchange/decode_reply.h"

#include <string>

#include "arith/bytes.h"
#include "arith/format_scaled.h"
#include "exchange/controller_map.h"
#include "exchange/status_texts.h"
#include "exchange/version_text.h"

namespace Modbus {
namespace {

constexpr int kOutputCount = Controller::kOutputCount;
constexpr int kInputCount = Controller::kInputCount;

// "2 .05 " for major 2, minor 5: each number is written as shown values are, with
// its trailing blank. Whole numbers carry no decimal separator, so none is asked.
std::string ShownVersion(const ExchangeState& st, int32_t blockIndex) {
  const int32_t high = st.RxBuffer[static_cast<size_t>(Math::RegisterHighIndex(blockIndex))];
  const int32_t low = st.RxBuffer[static_cast<size_t>(Math::RegisterHighIndex(blockIndex) + 1)];
  return VersionText(high, low, [](int32_t n) { return Math::FormatScaled(n, 0, 1, "", "."); });
}

void DecodeRegisters(const ExchangeState& st, const Variant& variant, MainWindowView& view) {
  if (st.RxBuffer[2] == 2) {  // one register: the discrete outputs
    const int32_t word = Math::RegisterAt(st.RxBuffer, 3).value_or(0);
    for (int i = 0; i < kOutputCount; ++i) view.SetOutputChecked(i, ((word >> i) & 1) != 0);
    return;
  }
  // On purpose: anything else is the status block, read at fixed entries whatever
  // the byte count, so a short reply shows bytes an earlier reply left in the
  // buffer; the window has always shown it so, and the decoder's tests pin it.
  view.SetProtocolVersionText(ShownVersion(st, variant.protocolVersionIndex));
  view.SetSoftwareVersionText(ShownVersion(st, variant.softwareVersionIndex));
  const int32_t inputs = Math::RegisterAt(st.RxBuffer, Math::RegisterHighIndex(0)).value_or(0);
  for (int i = 0; i < kInputCount; ++i) view.SetInputActive(i, ((inputs >> i) & 1) != 0);
}

// Data bytes of a memory reply fill the boxes of the entries from the one at the
// reply's address on, Size bytes each, until the byte count or the table ends.
void DecodeMemory(const ExchangeState& st, const EEPROM::ParamTable& params, MainWindowView& view) {
  const int32_t address = Math::RegisterAt(st.RxBuffer, 2).value_or(-1);
  int32_t j = -1;
  for (size_t k = 0; k < params.size(); ++k) {
    if (params[k].Address == address) j = static_cast<int32_t>(k);
  }
  if (j < 0) return;

  const std::string separator = view.DecimalSeparator();
  const int32_t total = st.RxBuffer[4];
  for (int32_t remaining = total; remaining >= 1 && static_cast<size_t>(j) < params.size(); ++j) {
    const EEPROM::ParamEntry& entry = params[static_cast<size_t>(j)];
    if (entry.Size < 1 || entry.Size > 4) return;
    const auto value = Math::ValueFromBytes(st.RxBuffer, 5 + (total - remaining), static_cast<uint8_t>(entry.Size));
    if (!value) return;
    if (Math::TextBox* box = view.ParamBox(j)) Math::ShowScaled(*box, *value, 2, entry.Scale, "", separator);
    remaining -= entry.Size;
  }
}

}  // namespace

void DecodeReply(const ExchangeState& st, const Variant& variant, const EEPROM::ParamTable& params,
                 MainWindowView& view) {
  const uint8_t function = st.RxBuffer[1];
  if (function == Controller::kReadRegisters) {
    DecodeRegisters(st, variant, view);
  } else if (function == Controller::kReadMemory || function == Controller::kWriteMemory) {
    DecodeMemory(st, params, view);
  } else if ((function & Controller::kExceptionBit) != 0) {
    view.SetStatusText(view.StatusText() + kTextProtocolViolation + std::to_string(st.RxBuffer[2]));
  }
}

}  // namespace Modbus
