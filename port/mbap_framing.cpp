#include "port/mbap_framing.h"

#include "arith/checksum.h"

namespace Port {
namespace {

// The length field counts the unit byte and the PDU: a function code at least,
// and no more than an RTU frame can carry.
constexpr uint16_t kMinLength = 2;
constexpr uint16_t kMaxLength = 254;
constexpr uint8_t kFirstUserFunction = 100;

uint16_t Word(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>((b[at] << 8) | b[at + 1]); }

// The ADU's unit and PDU with a checksum, as the exchange reads a reply.
std::vector<uint8_t> AsRtu(std::span<const uint8_t> adu) {
  std::vector<uint8_t> rtu(adu.begin() + 6, adu.end());
  const uint16_t crc = Math::Crc16(rtu, static_cast<int32_t>(rtu.size()) - 1).value_or(0);
  rtu.push_back(static_cast<uint8_t>(crc & 0xFF));
  rtu.push_back(static_cast<uint8_t>(crc >> 8));
  return rtu;
}

bool HeaderSound(std::span<const uint8_t> b) {
  const uint16_t length = Word(b, 4);
  return Word(b, 2) == 0 && length >= kMinLength && length <= kMaxLength;
}

}  // namespace

std::vector<uint8_t> MbapRequest(std::span<const uint8_t> rtuFrame, uint16_t transaction) {
  if (rtuFrame.size() < 4 || rtuFrame.size() - 2 > kMaxLength) return {};
  const auto length = static_cast<uint16_t>(rtuFrame.size() - 2);
  std::vector<uint8_t> out{static_cast<uint8_t>(transaction >> 8), static_cast<uint8_t>(transaction & 0xFF), 0, 0,
                           static_cast<uint8_t>(length >> 8),      static_cast<uint8_t>(length & 0xFF)};
  out.insert(out.end(), rtuFrame.begin(), rtuFrame.end() - 2);
  return out;
}

MbapTaken TakeMbap(MbapReader& reader, std::span<const uint8_t> bytes, uint16_t expected) {
  MbapTaken taken;
  reader.pending.insert(reader.pending.end(), bytes.begin(), bytes.end());
  size_t at = 0;
  while (reader.pending.size() - at >= 6) {
    const std::span<const uint8_t> head(reader.pending.data() + at, reader.pending.size() - at);
    if (!HeaderSound(head)) {
      // Nothing tells where the next header starts: the rest is lost.
      taken.broken = true;
      at = reader.pending.size();
      break;
    }
    const size_t whole = 6 + Word(head, 4);
    if (head.size() < whole) break;
    const uint16_t transaction = Word(head, 0);
    const bool exception = whole == 9 && (head[7] & 0x80) != 0;
    const std::span<const uint8_t> adu = head.first(whole);
    if (transaction == expected && exception && (head[8] == 0x0A || head[8] == 0x0B)) {
      ++taken.lineSilent;
      taken.lineSilentRtu = AsRtu(adu);
    } else if (transaction == expected) {
      if (exception && head[8] == 0x01 && (head[7] & 0x7F) >= kFirstUserFunction)
        taken.refusedFunction = static_cast<uint8_t>(head[7] & 0x7F);
      const std::vector<uint8_t> rtu = AsRtu(adu);
      taken.rtu.insert(taken.rtu.end(), rtu.begin(), rtu.end());
    } else {
      taken.dropped.push_back({transaction, AsRtu(adu)});
    }
    at += whole;
  }
  reader.pending.erase(reader.pending.begin(), reader.pending.begin() + static_cast<std::ptrdiff_t>(at));
  return taken;
}

bool MbapShaped(std::span<const uint8_t> bytes, uint16_t transaction) {
  return bytes.size() >= 6 && Word(bytes, 0) == transaction && HeaderSound(bytes);
}

}  // namespace Port
