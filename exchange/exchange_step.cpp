#include "exchange/exchange_step.h"

#include <array>
#include <string>

#include "arith/bytes.h"
#include "arith/checksum.h"
#include "exchange/controller_map.h"
#include "exchange/decode_reply.h"
#include "exchange/register_requests.h"
#include "exchange/request_ring.h"
#include "exchange/status_texts.h"
#include "exchange/traffic_tap.h"

namespace Modbus {
namespace {

constexpr int32_t kStatusRegister = Controller::kStatusBlock;
constexpr int32_t kTransactionRegister = Controller::kTransaction;
constexpr int32_t kTransactionIdMax = 65534;

// A failure text. The report of a refused request stays while the exchange only
// repeats the failure that was shown when the request was refused.
void ShowFailure(Link& link, const char* text) {
  ExchangeState& st = link.state;
  if (st.TextUnderRefusal && *st.TextUnderRefusal == text && link.view.StatusText() == kTextQueueFull) return;
  st.TextUnderRefusal.reset();
  link.view.SetStatusText(text);
}

// Requests refused since the last step show in the status line.
void ReportRefusals(Link& link) {
  ExchangeState& st = link.state;
  if (st.txQueue.refused == st.RefusalsShown) return;
  st.RefusalsShown = st.txQueue.refused;
  if (!st.TextUnderRefusal) st.TextUnderRefusal = link.view.StatusText();
  link.view.SetStatusText(kTextQueueFull);
}

void CountFailure(Link& link, const char* text) {
  ExchangeState& st = link.state;
  ShowFailure(link, text);
  st.ExchangeErrors = st.ExchangeErrors.value_or(0) + 1;
  link.view.SetDebugText(std::to_string(*st.ExchangeErrors));
  // A request sent once (the check's, the search's) is retired after its one try.
  if (st.HeadSent && st.txQueue.routes[static_cast<size_t>(st.txQueue.readIndex)].once) {
    st.HeadSent = false;
    AdvanceReadIndex(st.txQueue);
  }
}

// The engine's own request when nothing is queued: status poll and transaction
// write alternate, starting with the poll. Its route says so, for a check that
// must not wait behind it; the ring was empty, so the slot is the head.
void QueueIdleRequest(Link& link) {
  ExchangeState& st = link.state;
  if (!st.PollToggle) {
    st.PollToggle = true;
    PublishReadRegisters(st.txQueue, kStatusRegister, link.variant.statusRegisterCount);
  } else {
    st.PollToggle = false;
    st.TransactionId += 1;
    if (st.TransactionId > kTransactionIdMax) st.TransactionId = 0;
    link.view.SetTransactionText(std::to_string(st.TransactionId));
    PublishRequest(st.txQueue, {0, Controller::kWriteRegister, Math::ByteOf(kTransactionRegister, 1),
                                Math::ByteOf(kTransactionRegister, 0), Math::ByteOf(st.TransactionId, 1),
                                Math::ByteOf(st.TransactionId, 0)});
  }
  if (!QueueEmpty(st.txQueue)) st.txQueue.routes[static_cast<size_t>(st.txQueue.readIndex)].idle = true;
}

void ReportReply(Link& link, Verdict verdict) {
  const ExchangeState& st = link.state;
  JudgedReply reply;
  reply.bytes = std::span<const uint8_t>(st.RxBuffer.data(), static_cast<size_t>(st.RxCount));
  reply.verdict = verdict;
  if (verdict == Verdict::Exception) reply.exceptionCode = st.RxBuffer[2];
  reply.firstByteUs = link.port.FirstByteUs();
  st.Tap->ReplyJudged(reply);
}

}  // namespace

uint8_t ReadPortByte(SerialPort& port) { return port.Input(); }

int32_t SendRequest(Link& link) {
  ExchangeState& st = link.state;
  if (QueueEmpty(st.txQueue)) QueueIdleRequest(link);

  const auto head = static_cast<size_t>(st.txQueue.readIndex);
  const int32_t length = st.txQueue.lengths[head];
  if (length < 1 || length > Math::kCrcLastMax) return 0;  // a malformed slot is never framed

  std::array<uint8_t, kSlotSize + 2> frame{};
  const SlotRoute& route = st.txQueue.routes[head];
  frame[0] = Math::ByteOf(route.address >= 0 ? route.address : link.view.SlaveAddress(), 0);
  for (int32_t i = 1; i <= length; ++i) frame[static_cast<size_t>(i)] = st.txQueue.frames(head, static_cast<size_t>(i));
  const auto crc = Math::Crc16(frame, length);
  if (!crc) return 0;
  frame[static_cast<size_t>(length) + 1] = Math::ByteOf(*crc, 0);
  frame[static_cast<size_t>(length) + 2] = Math::ByteOf(*crc, 1);

  const std::span<const uint8_t> framed(frame.data(), static_cast<size_t>(length) + 3);
  const bool repeated = st.HeadSent;
  const bool written = link.port.PortOpen();
  if (written) {
    link.port.Output(framed);
    st.HeadSent = true;
  }
  if (st.Tap != nullptr) st.Tap->RequestSent({framed, repeated, written, static_cast<int32_t>(head)});
  return written ? static_cast<int32_t>(framed.size()) : 0;
}

int32_t ExchangeStep(Link& link) {
  ExchangeState& st = link.state;
  st.RxCount = 0;
  while (link.port.InBufferCount() > 0) {
    const uint8_t byte = ReadPortByte(link.port);
    if (st.RxCount < kRxStoreMax) st.RxBuffer[static_cast<size_t>(st.RxCount++)] = byte;
  }

  if (st.RxCount <= 2) {
    if (st.Tap != nullptr) ReportReply(link, Verdict::NoAnswer);
    CountFailure(link, kTextNoAnswer);
    ReportRefusals(link);
    return SendRequest(link);
  }

  // A reply longer than a CRC may cover cannot be checked: it counts as a mismatch.
  const auto crc = Math::Crc16(st.RxBuffer, st.RxCount - 3);
  const int32_t received =
      st.RxBuffer[static_cast<size_t>(st.RxCount - 2)] + 256 * st.RxBuffer[static_cast<size_t>(st.RxCount - 1)];
  // On purpose: a reply is accepted on its checksum alone, whatever its address
  // or function; the decoder reads what it finds. Controllers that answer with
  // another address after a change of their own still show their data.
  if (crc && *crc == received) {
    if (st.Tap != nullptr)
      ReportReply(link, (st.RxBuffer[1] & Controller::kExceptionBit) != 0 ? Verdict::Exception : Verdict::Good);
    st.TextUnderRefusal.reset();  // a request went through: the news replaces the report
    link.view.SetStatusText(kTextLinkUp);
    st.HeadSent = false;
    AdvanceReadIndex(st.txQueue);
    DecodeReply(st, link.variant, link.params, link.view);
  } else {
    if (st.Tap != nullptr) ReportReply(link, Verdict::CrcMismatch);
    CountFailure(link, kTextCrcMismatch);
  }
  ReportRefusals(link);
  return SendRequest(link);
}

}  // namespace Modbus
