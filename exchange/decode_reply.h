#pragma once
// Shows a reply accepted on its checksum in the window. Keeps no state and is not
// told which request the reply answers: the function code and byte count decide.
#include "exchange/Modbus_lib.h"
#include "exchange/main_window_view.h"
#include "exchange/variant.h"

namespace Modbus {

void DecodeReply(const ExchangeState& state, const Variant& variant, const EEPROM::ParamTable& params,
                 MainWindowView& view);

}  // namespace Modbus
