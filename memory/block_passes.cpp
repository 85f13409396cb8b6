#include "memory/block_passes.h"

#include <array>
#include <string>

#include "arith/bytes.h"
#include "arith/control_to_raw.h"
#include "exchange/controller_map.h"
#include "exchange/request_ring.h"
#include "memory/memory_requests.h"

namespace EEPROM {
namespace {

// Stands in for a box the window does not have.
class EmptyBox final : public Math::TextBox {
 public:
  std::string Text() const override { return {}; }
  void SetText(const std::string&) override {}
  void SetBackColor(uint32_t) override {}
};

const Math::TextBox& BoxAt(std::span<const Math::TextBox* const> boxes, size_t index) {
  static const EmptyBox kEmpty;
  return index < boxes.size() && boxes[index] != nullptr ? *boxes[index] : kEmpty;
}

// True when the block holding entry e (its k-th, from 0) ends with e.
bool BlockClosesAfter(const ParamTable& table, size_t e, int32_t k) {
  if (k == kMaxBlockEntries - 1) return true;
  if (e + 1 >= table.size()) return true;
  return table[e + 1].Address != table[e].Address + table[e].Size;
}

}  // namespace

void ReadAllParams(Modbus::TxQueue& queue, const ParamTable& table) {
  size_t i = 0;
  while (i < table.size()) {
    int32_t bytes = 0;
    size_t e = i;
    for (int32_t k = 0;; ++k, ++e) {
      bytes += table[e].Size;
      if (BlockClosesAfter(table, e, k)) break;
    }
    ReadMemoryRequest(queue, table[i].Address, static_cast<uint8_t>(bytes));
    i = e + 1;
  }
}

void WriteAllParams(Modbus::TxQueue& queue, const ParamTable& table, std::span<const Math::TextBox* const> boxes) {
  if (table.empty()) return;
  size_t i = 0;
  while (i < table.size()) {
    std::array<uint8_t, 5 + 2 * kMaxBlockEntries> frame{
        0, Modbus::Controller::kWriteMemory, Math::ByteOf(table[i].Address, 1), Math::ByteOf(table[i].Address, 0), 0};
    size_t p = 0;
    size_t e = i;
    for (int32_t k = 0;; ++k, ++e) {
      // On purpose: entry 0 (the controller's own address) never goes into a block,
      // so the pass opens with an empty write at its address and writes it on its
      // own, last; controllers in the field have always been sent this sequence.
      if (e == 0) break;
      const ParamEntry& entry = table[e];
      const EntryRange range = RangeOf(entry);
      if (entry.Size == 1) {
        frame[5 + p] = Math::ByteOf(Math::ControlToRaw(BoxAt(boxes, e), range.min, range.max, entry.Scale), 0);
        p += 1;
      } else {
        const int32_t raw = Math::ControlToRaw(BoxAt(boxes, e), range.min, range.max, entry.Scale);
        frame[5 + p] = Math::ByteOf(raw, 1);
        frame[6 + p] = Math::ByteOf(raw, 0);
        p += 2;
      }
      if (BlockClosesAfter(table, e, k)) break;
    }
    frame[4] = static_cast<uint8_t>(p);
    Modbus::PublishRequest(queue, std::span<const uint8_t>(frame.data(), 5 + p));
    i = e + 1;
  }
  WriteMemoryRequest(queue, table[0].Address, Math::ControlToRaw(BoxAt(boxes, 0), 0, 255, table[0].Scale),
                     static_cast<uint8_t>(table[0].Size));
}

}  // namespace EEPROM
