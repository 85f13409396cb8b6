#pragma once
// Shared declarations of the exchange engine: the request ring, the receive
// buffer, the counters, and the memory table that replies are decoded against.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exchange/line_pace.h"
#include "exchange/slot_bytes.h"

namespace EEPROM {

// One entry of device memory: Size bytes (1 or 2) at Address, shown as raw * Scale.
struct ParamEntry {
  int32_t Size = 1;
  double Scale = 1;
  int32_t Address = 0;
};

// Entry i is shown in parameter box i.
using ParamTable = std::vector<ParamEntry>;

}  // namespace EEPROM

namespace Modbus {

class TrafficTap;

inline constexpr int kRxSize = 261;      // RxBuffer entries 0..260
inline constexpr int kRxStoreMax = 260;  // bytes stored per step; the rest are drained and dropped

// How a slot goes out besides its bytes. The window's requests keep the defaults:
// the window's slave address, repeated until a good reply. The controller check and
// search set them: a search request asks its own address, and theirs go out once,
// retired whatever the reply, since they count and repeat for themselves.
struct SlotRoute {
  int16_t address = -1;  // 0..255: this slave address; -1: the window's
  bool once = false;
  bool idle = false;  // the engine's own status poll or transaction write, queued when nothing else was
};

// Ring of request slots. Position 0 of a slot is written 0 (the slave address goes
// there at sending), position 1 holds the function code, lengths count positions
// 1..length. Empty when both indices are equal; at most 511 requests are pending.
struct TxQueue {
  SlotBytes frames;  // frames(slot, position)
  std::array<int32_t, kSlotCount> lengths{};
  std::array<SlotRoute, kSlotCount> routes{};  // reset when a slot is retired or dropped
  int16_t writeIndex = 0;
  int16_t readIndex = 0;
  // Requests refused because the ring was full, so that the user can be told.
  int64_t refused = 0;
};

// Where the line stands between steps: the request on it, the reply coming in.
enum class LinePhase : uint8_t {
  Idle,      // nothing awaited: a step judges what it finds at once
  Awaiting,  // a request went out; its reply is awaited until complete or its time is up
  Judged,    // the reply was judged; the next request waits until the line is quiet
};

struct ReplyWatch {
  LinePhase phase = LinePhase::Idle;
  std::array<uint8_t, kSlotSize + 3> sent{};  // the request on the line, address to checksum
  int32_t sentLength = 0;
  int64_t sentEndsUs = 0;              // when its last byte has left
  bool handing = false;                // the port had not yet taken all of it
  std::optional<int64_t> firstByteUs;  // when its reply began
  std::optional<int64_t> lastByteUs;   // when the port last received a byte, if it keeps the time
  int64_t lastSeenUs = 0;              // the step that last found bytes
  bool receiving = false;              // a step has begun taking in this reply
  // Bytes of the reply so far that repeat the request: an echoing adapter's copy,
  // unless the reply turns out to differ. -1: no longer a candidate.
  int32_t echoMatched = 0;
  bool echoes = false;      // the adapter was seen to echo what it sends
  int32_t echoDropped = 0;  // the echo taken off the reply being judged
};

// All state of the exchange engine; one instance per program.
struct ExchangeState {
  TxQueue txQueue;
  // Bytes of the last reply; never cleared, so entries past RxCount keep earlier bytes.
  std::array<uint8_t, kRxSize> RxBuffer{};
  int32_t RxCount = 0;
  bool PollToggle = false;
  int32_t TransactionId = 0;
  // Failed exchanges; no value until the first failure.
  std::optional<int64_t> ExchangeErrors;
  // Refusals of the ring already reported, and the exchange text that the report
  // replaced: while the exchange only repeats that text, the report stays.
  int64_t RefusalsShown = 0;
  std::optional<std::string> TextUnderRefusal;
  // The head request went out and is still unanswered: sending it again is a repeat.
  bool HeadSent = false;
  // Optional observer of every frame (the exchange monitor); not owned. Null: no report.
  TrafficTap* Tap = nullptr;
  // The line's timing, kept up to date by the clock's owner.
  LinePace Pace;
  ReplyWatch Watch;
};

}  // namespace Modbus
