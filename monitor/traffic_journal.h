#pragma once
// The monitor's record of the line: the last frames, oldest first, bounded.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>

namespace Monitor {

enum class RecordKind : uint8_t {
  Request,           // a request as first sent
  RepeatedRequest,   // the head request again after a failed exchange
  Reply,             // a reply with a correct checksum
  Exception,         // a correct exception reply
  CrcMismatch,       // bytes whose checksum is wrong
  NoAnswer,          // nothing, or 1 to 2 bytes
  EchoNote,          // no frame: the adapter was seen to echo what it sends (once a session)
  LateReply,         // the reply to an earlier, unanswered request: never taken
  ForeignFrame,      // a frame that answers no request on the line: never taken
  TrailingBytes,     // bytes after a judged reply, before the next request
  TimeoutNote,       // no frame: the window raised its reply timeout for a slow controller
  OtherTransaction,  // a Modbus TCP reply of another transaction, dropped by the gateway link: never taken
  GatewaySilence,    // a gateway's own exception for the line (0x0A, 0x0B): the exchange saw no answer
};

bool IsRequest(RecordKind kind);
bool IsError(RecordKind kind);  // exception, checksum mismatch, no answer
bool IsNote(RecordKind kind);
// Late, foreign, trailing, another transaction, a gateway's word for its line: on
// the line, never judged.
bool IsStray(RecordKind kind);

// One frame on the line, 56 bytes: bytes up to kInlineBytes (every frame of the
// idle exchange) are held in place; longer ones on the heap.
class TrafficRecord {
 public:
  static constexpr size_t kInlineBytes = 22;

  TrafficRecord() = default;
  TrafficRecord(RecordKind kind, int64_t timeUs, std::span<const uint8_t> bytes);

  int64_t timeUs = 0;    // the monitor's clock: request written, first reply byte, or judgement
  int32_t delayUs = -1;  // first reply byte after its request; -1 when not known
  RecordKind kind = RecordKind::Request;
  bool idle : 1 = false;  // the engine's own request (status poll, transaction write) or its reply
  // The port gave no arrival stamp: the delay runs to the judgement and is only an
  // upper bound, so it stays out of the statistics.
  bool delayBound : 1 = false;
  // A correct reply whose address or function differs from its request's.
  bool mismatch : 1 = false;
  // A correct reply that began sooner after a repeat than the repeat itself takes on
  // the line: it answers the send before, and its delay runs from that send.
  bool late : 1 = false;
  bool checksumGood : 1 = false;  // a stray frame whose checksum holds
  // Behind an echoing adapter: the delay runs from the echo's end, the request's
  // last byte as it came back, to the reply's first byte; exact, not a bound.
  bool fromEcho : 1 = false;
  bool hasTransaction : 1 = false;  // a Modbus TCP header's number is known
  // A late reply: the reply timeout its request had; a timeout note: the timeout now.
  uint16_t timeoutMs = 0;
  // A frame in a Modbus TCP header: its transaction number; of another
  // transaction, the request's number it was not.
  uint16_t transaction = 0;
  uint16_t expectedTransaction = 0;

  std::span<const uint8_t> Bytes() const;

 private:
  uint16_t size_ = 0;
  std::array<uint8_t, kInlineBytes> inline_{};
  std::unique_ptr<uint8_t[]> heap_;
};

// The last `capacity` records; the oldest drops out when a new one comes. Every
// record ever appended has a sequence number, so a view can tell what changed.
class TrafficJournal {
 public:
  explicit TrafficJournal(size_t capacity);

  void Append(TrafficRecord record);
  void Clear();  // sequence numbers go on

  size_t Size() const { return records_.size(); }
  size_t Capacity() const { return capacity_; }
  const TrafficRecord& At(size_t index) const { return records_[index]; }
  uint64_t FirstSeq() const { return nextSeq_ - records_.size(); }  // of At(0)
  uint64_t NextSeq() const { return nextSeq_; }

 private:
  size_t capacity_;
  std::deque<TrafficRecord> records_;
  uint64_t nextSeq_ = 0;
};

}  // namespace Monitor
