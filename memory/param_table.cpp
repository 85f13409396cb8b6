/*
 * Fills the table with its single entry, clearing earlier entries first.
 */
#include "memory/param_table.h"

namespace EEPROM {

void BuildParamTable(ParamTable& table) {
  table.clear();
  table.push_back(ParamEntry{.Size = 1, .Scale = 1, .Address = 10});
}

}  // namespace EEPROM
