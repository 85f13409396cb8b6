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

// Bytes on the line that are not the reply to the request on it. They are
// reported and counted, never judged as a reply.
enum class StrayKind : uint8_t {
  // The reply to an earlier request that went unanswered: it began before the
  // request on the line had left and its 3.5-character gap was over, or it came
  // after its own request had been judged "no answer" and before the next left.
  Late,
  // A frame that answers neither the request on the line nor the one before it
  // (another address or function), or began too soon to be the reply and cannot
  // be an earlier request's either.
  Foreign,
  // After the reply was judged and before the next request: a byte stuck to the
  // reply's end, noise, or a whole second answer (checksumGood tells).
  Trailing,
};

// A request as it went on the line, kept while a reply to it may still come.
struct SentOnLine {
  std::array<uint8_t, kSlotSize + 3> bytes{};  // address to checksum
  int32_t length = 0;
  int64_t endsUs = 0;                 // when its last byte has left (at the latest)
  std::optional<int64_t> echoEndsUs;  // the echo's last byte: when the request is known to have left
  int32_t slot = -1;                  // its ring slot
  int64_t timeoutUs = 0;              // the reply timeout it had
  bool timedOut = false;              // judged "no answer"
};

// Bytes that are no reply of the request on the line, gathered until they end.
struct StrayWatch {
  std::array<uint8_t, kRxStoreMax> bytes{};
  int32_t count = 0;
  bool open = false;
  StrayKind kind = StrayKind::Foreign;
  bool answersEarlier = false;  // shaped as the reply to the earlier request
  bool afterReply = false;      // came after the reply was complete: the earlier request is the one on the line
  int64_t firstUs = 0;          // its first byte came then at the latest
  int64_t lastUs = 0;
};

struct ReplyWatch {
  LinePhase phase = LinePhase::Idle;
  SentOnLine onLine;                   // the request on the line
  SentOnLine before;                   // the one before it, whose late reply may still come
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
  int64_t echoFirstUs = 0;  // the echo's first byte (at the latest)

  StrayWatch stray;
  bool anyByteSinceSend = false;  // the next byte is the first since the request: the port's stamp is its own
  int32_t straysSinceSend = 0;    // stray frames reported since the request went out
  int64_t replyFirstUs = 0;       // the reply's first byte (at the latest)
  bool replyClassified = false;   // its address and function were weighed
  bool replyDoubtful = false;     // begun too soon to be the reply: taken only if the line proves instant
  int32_t replyLength = -1;       // the complete reply's length, once known; -1: not yet
  // A whole reply came while its request was still leaving: the line delivers at
  // once (a pseudo-terminal), and begun-too-soon tells nothing on it.
  bool instant = false;
  // Chunks taken from the port since it opened, and the one the reply began in: a
  // reply that came whole in the chunk of its first byte, stamped while its request
  // was leaving, was delivered at once, however late the program read it.
  int64_t drainChunk = 0;
  int64_t replyChunk = -1;
  int64_t longestLateUs = 0;  // the longest delay of a late reply seen: the guard after a timeout covers it
  int64_t timedOutAtUs = 0;   // when the request on the line was judged unanswered
};

// What the line carried besides the replies: counted, never judged.
struct StrayCounts {
  int64_t late = 0;
  int64_t foreign = 0;
  int64_t trailing = 0;
  int64_t lastLateDelayUs = 0;  // the delay of the latest late reply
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
  StrayCounts Strays;
};

}  // namespace Modbus
