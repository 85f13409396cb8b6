#pragma once
// The requests that the check or the search puts into the exchange ring, and what
// the exchange step made of each. Each goes out once (the step retires it whatever
// the reply), so the caller counts and repeats for itself; the step's judgement
// reaches it through the traffic tap.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "exchange/Modbus_lib.h"
#include "exchange/traffic_tap.h"

namespace Check {

struct Outcome {
  Modbus::Verdict verdict = Modbus::Verdict::NoAnswer;
  std::vector<uint8_t> request;    // the frame as it went out, slave address to checksum; empty if it never did
  std::vector<uint8_t> reply;      // the bytes the step took in, checksum included
  std::optional<int64_t> delayUs;  // first byte of the reply after the request, when the port stamps it
};

struct OwnRequest {
  uint64_t id = 0;
  int16_t slot = -1;
  std::optional<uint8_t> address;  // the address asked; none: the window's
  std::optional<int64_t> sentUs;
  std::vector<uint8_t> sent;  // the frame as framed, for judging the reply against what was asked
  std::optional<Outcome> outcome;
};

// Frames on the line that were no reply of the request on it, by kind, as the
// exchange reported them.
struct StrayCounts {
  int32_t late = 0;           // replies to an earlier request, after its timeout
  int32_t foreign = 0;        // answering no request asked
  int32_t secondAnswers = 0;  // a whole second answer after the reply (another unit at the address)
  int32_t strayBytes = 0;     // bytes after the reply that make no frame
  int64_t latestUs = 0;       // the latest of the late replies, after its request
  int64_t timeoutUs = 0;      // the reply timeout that reply missed
};

struct OwnRequests {
  std::vector<OwnRequest> open;  // published, outcome not yet taken
  uint64_t nextId = 1;
  std::optional<uint64_t> onLine;  // ours, sent by the last step, awaiting judgement
  // The discrete outputs that may be on at the controller, by the writes that went
  // out (anyone's): a write adds what it switches on, its acknowledgement settles them.
  uint16_t outputsMaybeOn = 0;
  std::optional<uint16_t> outputsWriteOnLine;  // the value of the write of the outputs awaiting its reply
  StrayCounts strays;                          // since the start
};

// For a run that lost its port or its link before the outputs were seen off:
// "последней командой включены выходы 5, 7: в контроллере они могут остаться
// включёнными"; "" when none may be on.
std::string OutputsMaybeOnText(const OwnRequests& own);

// Publishes one request (positions as for Modbus::PublishRequest) that goes out once,
// to `address` when given. Its id, or none when the ring refuses it.
std::optional<uint64_t> PublishOwn(OwnRequests& own, Modbus::TxQueue& queue, std::span<const uint8_t> positions,
                                   std::optional<uint8_t> address = std::nullopt);

// The outcome of request `id` once the step has judged it; the request is then
// forgotten. None while it waits or is on the line.
std::optional<Outcome> TakeOutcome(OwnRequests& own, uint64_t id);

// Marks every pending request of the ring to go out once, the window's included:
// while searching, the window's address is the one that does not answer, and a
// request to it would otherwise be repeated forever and hold the search back.
void SendPendingOnce(Modbus::TxQueue& queue);

// Marks the engine's own idle requests in the ring (status poll, transaction write)
// to go out once, so that an unanswered one does not hold back the check's request
// behind it. The window's requests keep being repeated until answered.
void SendIdleOnce(Modbus::TxQueue& queue);

// Takes every request queued behind the head back out of the ring; the head, on the
// line, stays for the exchange step to retire.
void DropBehindHead(Modbus::TxQueue& queue);

// Forgets request `id`: if it is still in the ring it goes out once and is ignored.
void Forget(OwnRequests& own, uint64_t id);

// Forgets every request: what is still in the ring goes out once and is ignored.
void ForgetAll(OwnRequests& own);

// The traffic tap that fills OwnRequests. clockUs: monotonic microseconds, the
// clock of the port's first-byte stamp (for the reply delay).
class OwnRequestsTap final : public Modbus::TrafficTap {
 public:
  OwnRequestsTap(OwnRequests& own, std::function<int64_t()> clockUs) : own_(own), clockUs_(std::move(clockUs)) {}
  void ReplyJudged(const Modbus::JudgedReply& reply) override;
  void RequestSent(const Modbus::SentRequest& request) override;
  void StrayReceived(const Modbus::StrayFrame& stray) override;

 private:
  OwnRequests& own_;
  std::function<int64_t()> clockUs_;
};

}  // namespace Check
