#pragma once
// Modbus TCP framing for a translating gateway: the RTU frame the exchange built
// goes out without its checksum behind a 7-byte header (transaction number,
// protocol 0, length, unit); a reply comes back as the RTU frame the exchange
// expects, with a checksum of its own. The stream is cut by the headers' lengths,
// so a reply split across segments is joined and two in one segment are parted.
// Qt-free.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace Port {

inline constexpr size_t kMbapHeaderBytes = 7;  // with the unit byte

// The request for an RTU frame (address, PDU, checksum): empty when the frame is
// too short to hold an address, a function and a checksum.
std::vector<uint8_t> MbapRequest(std::span<const uint8_t> rtuFrame, uint16_t transaction);

// Bytes received and not yet a whole reply.
struct MbapReader {
  std::vector<uint8_t> pending;
};

// A reply dropped for its transaction number, as an RTU frame for whoever shows it.
struct MbapDropped {
  uint16_t transaction = 0;
  std::vector<uint8_t> rtu;
};

struct MbapTaken {
  std::vector<uint8_t> rtu;          // replies to the transaction asked, as RTU frames
  std::vector<MbapDropped> dropped;  // whole replies to another transaction, dropped
  bool broken = false;               // bytes no header can start: dropped up to now
  // The gateway's own word that the line did not answer (exception 0x0A, no path,
  // or 0x0B, no response): silence to the exchange, never a controller's refusal.
  int32_t lineSilent = 0;
  std::vector<uint8_t> lineSilentRtu;  // the last such exception, as an RTU frame
  // A user function (100 and up) the gateway refused as unknown (exception 0x01).
  std::optional<uint8_t> refusedFunction;
};

// Adds received bytes and takes every whole reply out of the reader.
MbapTaken TakeMbap(MbapReader& reader, std::span<const uint8_t> bytes, uint16_t expected);

// Whether received bytes begin as the reply to `transaction` would: its number,
// protocol 0 and a length a reply can have. Needs the first 6 bytes.
bool MbapShaped(std::span<const uint8_t> bytes, uint16_t transaction);

}  // namespace Port
