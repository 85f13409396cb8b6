#include "check/own_requests.h"

#include <algorithm>

#include "exchange/request_ring.h"

namespace Check {
namespace {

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

void Forget(OwnRequests& own, uint64_t id) {
  std::erase_if(own.open, [id](const OwnRequest& r) { return r.id == id; });
  if (own.onLine == id) own.onLine.reset();
}

void ForgetAll(OwnRequests& own) {
  own.open.clear();
  own.onLine.reset();
}

void OwnRequestsTap::ReplyJudged(const Modbus::JudgedReply& reply) {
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

void OwnRequestsTap::RequestSent(const Modbus::SentRequest& request) {
  own_.onLine.reset();
  if (!request.written) return;
  for (OwnRequest& r : own_.open) {
    if (r.slot == request.slot && !r.outcome) {
      r.sentUs = clockUs_ ? clockUs_() : 0;
      r.sent.assign(request.frame.begin(), request.frame.end());
      own_.onLine = r.id;
      return;
    }
  }
}

}  // namespace Check
