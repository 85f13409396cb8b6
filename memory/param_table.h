#pragma once
// The table of device memory entries the tool knows about.
#include "exchange/Modbus_lib.h"

namespace EEPROM {

// The controller's stored Modbus address: one byte at address 10, scale 1.
void BuildParamTable(ParamTable& table);

}  // namespace EEPROM
