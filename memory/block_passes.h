#pragma once
// Reading and writing every entry of the table, one request per block of
// contiguous entries (at most 40 entries, 80 bytes).
#include <cstdint>
#include <span>

#include "arith/text_box.h"
#include "exchange/Modbus_lib.h"

namespace EEPROM {

inline constexpr int32_t kMaxBlockEntries = 40;

// One function-100 request per block.
void ReadAllParams(Modbus::TxQueue& queue, const ParamTable& table);

// One function-101 request per block, taking the values from the boxes (box i for
// entry i; a missing box reads as empty text). Entry 0 never goes into a block: the
// first block is an empty write at its address, and entry 0 is written on its own
// at the end.
void WriteAllParams(Modbus::TxQueue& queue, const ParamTable& table, std::span<const Math::TextBox* const> boxes);

}  // namespace EEPROM
