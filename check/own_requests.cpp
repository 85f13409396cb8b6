#include "check/own_requests.h"

#include <algorithm>

#include "check/number_lists.h"
#include "check/reply_reading.h"
#include "exchange/controller_map.h"
#include "exchange/request_ring.h"

namespace Check {
namespace {

namespace Map = Modbus::Controller;

// The value a frame writes to the outputs register (function 16 or 6), if it does.
std::optional<uint16_t> OutputsWritten(std::span<const uint8_t> f) {
  if (f.size() < 8 || (f[2] << 8 | f[3]) != Map::kOutputs) return std::nullopt;
  if (f[1] == Map::kWriteRegister) return static_cast<uint16_t>(f[4] << 8 | f[5]);
  if (f[1] == Map::kWriteRegisters && f.size() >= 11) return static_cast<uint16_t>(f[7] << 8 | f[8]);
  return std::nullopt;
}

// A good reply that acknowledges the write of the outputs.
bool OutputsAcknowledged(const Modbus::JudgedReply& reply) {
  const auto& r = reply.bytes;
  return reply.verdict == Modbus::Verdict::Good && r.size() >= 4 &&
         (r[1] == Map::kWriteRegister || r[1] == Map::kWriteRegisters) && (r[2] << 8 | r[3]) == Map::kOutputs;
}

OwnRequest* Find(OwnRequests& own, uint64_t id) {
  const auto it = std::find_if(own.open.begin(), own.open.end(), [id](const OwnRequest& r) { return r.id == id; });
  return it == own.open.end() ? nullptr : &*it;
}

}  // namespace

std::optional<uint64_t> PublishOwn(OwnRequests& own, Modbus::TxQueue& queue, std::span<const uint8_t> positions,
                                   std::optional<uint8_t> address) {
  const int16_t slot = queue.writeIndex;
  Modbus::SlotRoute route;
  route.once = true;
  if (address) route.address = *address;
  if (!Modbus::PublishRoutedRequest(queue, route, positions)) return std::nullopt;
  // A slot of ours that the ring has since reused (dropped by someone else) is stale.
  std::erase_if(own.open, [slot](const OwnRequest& r) { return r.slot == slot; });
  OwnRequest request;
  request.id = own.nextId++;
  request.slot = slot;
  request.address = address;
  own.open.push_back(request);
  return request.id;
}

std::optional<Outcome> TakeOutcome(OwnRequests& own, uint64_t id) {
  OwnRequest* request = Find(own, id);
  if (request == nullptr || !request->outcome) return std::nullopt;
  Outcome outcome = std::move(*request->outcome);
  std::erase_if(own.open, [id](const OwnRequest& r) { return r.id == id; });
  return outcome;
}

void SendPendingOnce(Modbus::TxQueue& queue) {
  for (int16_t i = queue.readIndex; i != queue.writeIndex; i = Modbus::NextSlot(i))
    queue.routes[static_cast<size_t>(i)].once = true;
}

void SendIdleOnce(Modbus::TxQueue& queue) {
  for (int16_t i = queue.readIndex; i != queue.writeIndex; i = Modbus::NextSlot(i)) {
    Modbus::SlotRoute& route = queue.routes[static_cast<size_t>(i)];
    if (route.idle) route.once = true;
  }
}

void DropBehindHead(Modbus::TxQueue& queue) {
  while (Modbus::PendingCount(queue) > 1) {
    queue.writeIndex = static_cast<int16_t>((queue.writeIndex + Modbus::kSlotCount - 1) % Modbus::kSlotCount);
    queue.routes[static_cast<size_t>(queue.writeIndex)] = {};
  }
}

void Forget(OwnRequests& own, uint64_t id) {
  std::erase_if(own.open, [id](const OwnRequest& r) { return r.id == id; });
  if (own.onLine == id) own.onLine.reset();
}

void ForgetAll(OwnRequests& own) {
  own.open.clear();
  own.onLine.reset();
}

namespace {

// A frame that answers nothing, said against the request of ours on the line when
// there is one ("ответ с адреса 2 вместо 1").
std::string ForeignText(OwnRequests& own, const Modbus::StrayFrame& stray) {
  const auto request =
      std::find_if(own.open.begin(), own.open.end(), [&](const OwnRequest& r) { return own.onLine == r.id; });
  if (stray.checksumGood && request != own.open.end()) {
    Outcome asked;
    asked.verdict = Modbus::Verdict::Good;
    asked.request = request->sent;
    asked.reply.assign(stray.bytes.begin(), stray.bytes.end());
    if (const auto text = ForeignReply(asked)) return *text;
  }
  return "кадр не на свой запрос";
}

}  // namespace

std::string OutputsMaybeOnText(const OwnRequests& own) {
  const int32_t on = own.outputsMaybeOn & ((1 << Map::kOutputCount) - 1);
  if (on == 0) return {};
  const bool one = (on & (on - 1)) == 0;
  return std::string(one ? "последней командой включён выход " : "последней командой включены выходы ") +
         NumberList(on, Map::kOutputCount) +
         (one ? ": в контроллере он может остаться включённым" : ": в контроллере они могут остаться включёнными");
}

void OwnRequestsTap::ReplyJudged(const Modbus::JudgedReply& reply) {
  if (own_.outputsWriteOnLine && OutputsAcknowledged(reply)) own_.outputsMaybeOn = *own_.outputsWriteOnLine;
  own_.outputsWriteOnLine.reset();
  if (!own_.onLine) return;
  OwnRequest* request = Find(own_, *own_.onLine);
  own_.onLine.reset();
  if (request == nullptr) return;
  Outcome outcome;
  outcome.verdict = reply.verdict;
  outcome.request = std::move(request->sent);
  outcome.reply.assign(reply.bytes.begin(), reply.bytes.end());
  // Behind an echoing adapter the first byte is the echo's: the reply's delay is not known.
  if (reply.firstByteUs && request->sentUs && reply.echoDropped == 0)
    outcome.delayUs = *reply.firstByteUs - *request->sentUs;
  request->outcome = std::move(outcome);
}

void OwnRequestsTap::StrayReceived(const Modbus::StrayFrame& stray) {
  // Only what came around a request of ours (the reply it awaited, or after it):
  // the window's idle polls between them are not the check's exchanges.
  const auto& ours = own_.recentSlots;
  if (std::find(ours.begin(), ours.end(), stray.slot) == ours.end()) return;
  StrayCounts& n = own_.strays;
  switch (stray.kind) {
    case Modbus::StrayKind::Late:
      n.late += 1;
      if (stray.delayUs && *stray.delayUs >= n.latestUs) {
        n.latestUs = *stray.delayUs;
        n.timeoutUs = stray.timeoutUs;
      }
      break;
    case Modbus::StrayKind::Foreign:
      n.foreign += 1;
      if (n.foreignOf.empty()) n.foreignOf = ForeignText(own_, stray);
      break;
    case Modbus::StrayKind::Trailing: (stray.checksumGood ? n.secondAnswers : n.strayBytes) += 1; break;
  }
}

void OwnRequestsTap::RequestSent(const Modbus::SentRequest& request) {
  own_.onLine.reset();
  if (!request.written) return;
  if ((own_.outputsWriteOnLine = OutputsWritten(request.frame)))
    own_.outputsMaybeOn = static_cast<uint16_t>(own_.outputsMaybeOn | *own_.outputsWriteOnLine);
  for (OwnRequest& r : own_.open) {
    if (r.slot == request.slot && !r.outcome) {
      r.sentUs = clockUs_ ? clockUs_() : 0;
      r.sent.assign(request.frame.begin(), request.frame.end());
      own_.onLine = r.id;
      // A late reply names the slot of the request it answers, one or two requests on.
      constexpr size_t kRecent = 4;
      if (own_.recentSlots.size() == kRecent) own_.recentSlots.erase(own_.recentSlots.begin());
      own_.recentSlots.push_back(r.slot);
      return;
    }
  }
}

}  // namespace Check
