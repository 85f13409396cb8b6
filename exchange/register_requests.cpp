#include "exchange/register_requests.h"

#include "arith/bytes.h"
#include "exchange/controller_map.h"
#include "exchange/request_ring.h"

namespace Modbus {

std::array<uint8_t, 6> ReadRegistersPositions(int32_t reg, int32_t count) {
  return {0,
          Controller::kReadRegisters,
          Math::ByteOf(reg, 1),
          Math::ByteOf(reg, 0),
          Math::ByteOf(count, 1),
          Math::ByteOf(count, 0)};
}

std::array<uint8_t, 9> WriteRegisterPositions(int32_t reg, int32_t value) {
  return {0,    Controller::kWriteRegisters, Math::ByteOf(reg, 1),  Math::ByteOf(reg, 0), 0x00, 0x01,
          0x02, Math::ByteOf(value, 1),      Math::ByteOf(value, 0)};
}

bool PublishReadRegisters(TxQueue& queue, int32_t reg, int32_t count) {
  return PublishRequest(queue, ReadRegistersPositions(reg, count));
}

bool PublishWriteRegister(TxQueue& queue, int32_t reg, int32_t value) {
  return PublishRequest(queue, WriteRegisterPositions(reg, value));
}

}  // namespace Modbus
