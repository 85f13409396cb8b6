#pragma once
// Frame bytes of the request ring: kSlotCount slots of kSlotSize positions.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Modbus {

inline constexpr int kSlotCount = 512;
inline constexpr int kSlotSize = 261;  // positions 0..260

// Stored position by position and zeroed by calloc, which leaves fresh pages
// unwritten. Requests are a few bytes long, so only the pages of the first
// positions of all slots are ever written; stored slot by slot, every page of the
// ring (130 kB) was written within 512 requests and stayed resident.
class SlotBytes {
 public:
  SlotBytes();
  SlotBytes(const SlotBytes& other);
  SlotBytes& operator=(const SlotBytes& other);
  // No moves: a moved-from ring would hold no bytes. A move copies, as the array
  // it replaced did.
  ~SlotBytes() = default;

  // slot < kSlotCount, position < kSlotSize
  uint8_t& operator()(size_t slot, size_t position) { return bytes_.get()[position * kSlotCount + slot]; }
  uint8_t operator()(size_t slot, size_t position) const { return bytes_.get()[position * kSlotCount + slot]; }

 private:
  struct Free {
    void operator()(uint8_t* bytes) const;
  };
  std::unique_ptr<uint8_t[], Free> bytes_;
};

}  // namespace Modbus
