#include "exchange/slot_bytes.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Modbus {
namespace {

constexpr size_t kByteCount = static_cast<size_t>(kSlotCount) * kSlotSize;

uint8_t* ZeroedBytes() {
  void* bytes = std::calloc(kByteCount, 1);
  if (bytes == nullptr) throw std::bad_alloc();
  return static_cast<uint8_t*>(bytes);
}

}  // namespace

void SlotBytes::Free::operator()(uint8_t* bytes) const { std::free(bytes); }

SlotBytes::SlotBytes() : bytes_(ZeroedBytes()) {}

SlotBytes::SlotBytes(const SlotBytes& other) : bytes_(ZeroedBytes()) {
  std::memcpy(bytes_.get(), other.bytes_.get(), kByteCount);
}

SlotBytes& SlotBytes::operator=(const SlotBytes& other) {
  if (this != &other) std::memcpy(bytes_.get(), other.bytes_.get(), kByteCount);
  return *this;
}

}  // namespace Modbus
