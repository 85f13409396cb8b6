#include "exchange/exchange_step.h"

#include <algorithm>
#include <array>
#include <string>

#include "arith/bytes.h"
#include "arith/checksum.h"
#include "exchange/controller_map.h"
#include "exchange/decode_reply.h"
#include "exchange/register_requests.h"
#include "exchange/reply_length.h"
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
  reply.echoDropped = st.Watch.echoDropped;
  st.Tap->ReplyJudged(reply);
}

// A reply that has begun may take its length's time on the line and this much
// more: USB adapters pass bytes on in bursts, after a latency of their own.
constexpr int64_t kReplyMarginUs = 20'000;

void StoreByte(ExchangeState& st, uint8_t byte) {
  if (st.RxCount < kRxStoreMax) st.RxBuffer[static_cast<size_t>(st.RxCount++)] = byte;
}

// Bytes held back as a possible echo belong to the reply after all.
void ReleaseEcho(ExchangeState& st) {
  ReplyWatch& w = st.Watch;
  for (int32_t i = 0; i < w.echoMatched; ++i) StoreByte(st, w.sent[static_cast<size_t>(i)]);
  w.echoMatched = -1;
}

std::span<const uint8_t> SentFrame(const ReplyWatch& w) { return {w.sent.data(), static_cast<size_t>(w.sentLength)}; }

// Whether the correct reply may be the request itself, byte for byte (a write of
// one register, a memory write): from such an exchange an echo cannot be told.
bool ReplyMayRepeatRequest(const ReplyWatch& w) { return ExpectedReplyLength(SentFrame(w), {}) == w.sentLength; }

// Only an adapter already seen to echo (on another request) has the copy of such a
// request dropped.
bool EchoTellable(const ReplyWatch& w) { return w.echoes || !ReplyMayRepeatRequest(w); }

// One byte of the reply. While the bytes so far repeat the request, they are held
// back: a whole copy of a request whose reply differs from it is the adapter's echo.
void TakeByte(ExchangeState& st, uint8_t byte) {
  ReplyWatch& w = st.Watch;
  if (w.echoMatched >= 0 && st.RxCount == 0) {
    if (w.echoMatched < w.sentLength && byte == w.sent[static_cast<size_t>(w.echoMatched)]) {
      if (++w.echoMatched == w.sentLength) {
        if (EchoTellable(w)) {
          w.echoes = true;
          w.echoDropped = w.sentLength;
          w.echoMatched = -1;
        } else {
          ReleaseEcho(st);
        }
      }
      return;
    }
    // A reply that parts from the request before its end: no echo on this line.
    if (EchoTellable(w)) w.echoes = false;
    ReleaseEcho(st);
  }
  StoreByte(st, byte);
}

// When silence has lasted long enough to be judged: a controller answers only
// after the request's frame gap, and its first byte takes a character to arrive;
// the reply timeout counts from there.
int64_t SilenceEndsUs(const ExchangeState& st) {
  return st.Watch.sentEndsUs + FrameGapUs(st.Pace) + CharactersUs(st.Pace, 1) + st.Pace.replyTimeoutUs;
}

// Until when the reply to the request on the line is awaited; nowUs or earlier
// when it may be judged now.
int64_t AwaitedUntil(const Link& link) {
  const ExchangeState& st = link.state;
  const ReplyWatch& w = st.Watch;
  const LinePace& pace = st.Pace;
  const std::span<const uint8_t> reply(st.RxBuffer.data(), static_cast<size_t>(st.RxCount));
  if (st.RxCount == 0 && w.echoMatched <= 0) return SilenceEndsUs(st);
  if (st.RxCount >= kRxStoreMax) return link.nowUs;
  const int64_t begun = w.firstByteUs.value_or(link.nowUs);
  if (w.echoMatched > 0) {
    const int32_t replyLength = ExpectedReplyLength(SentFrame(w), {}).value_or(8);
    return begun + CharactersUs(pace, w.sentLength + replyLength) + kReplyMarginUs;
  }
  if (const auto expected = ExpectedReplyLength(SentFrame(w), reply)) {
    if (st.RxCount >= *expected) return link.nowUs;
    return begun + CharactersUs(pace, w.echoDropped + *expected) + kReplyMarginUs;
  }
  // Of a length that cannot be told: complete once its checksum checks, else
  // when the line has been quiet.
  if (st.RxCount >= 4) {
    const auto crc = Math::Crc16(st.RxBuffer, st.RxCount - 3);
    if (crc && *crc == st.RxBuffer[static_cast<size_t>(st.RxCount - 2)] +
                           256 * st.RxBuffer[static_cast<size_t>(st.RxCount - 1)])
      return link.nowUs;
  }
  return w.lastByteUs.value_or(w.lastSeenUs) + FrameGapUs(pace) + kReplyMarginUs;
}

// The reply as it stands is judged: a held-back echo goes back to it, and an
// "echo" of a request whose reply repeats it, that nothing followed, was the reply
// itself (an adapter that no longer echoes).
void EndReception(ExchangeState& st) {
  ReplyWatch& w = st.Watch;
  if (w.echoMatched > 0) ReleaseEcho(st);
  if (st.RxCount == 0 && w.echoDropped > 0 && ReplyMayRepeatRequest(w)) {
    w.echoMatched = w.echoDropped;
    w.echoDropped = 0;
    w.echoes = false;
    ReleaseEcho(st);
  }
}

void Judge(Link& link) {
  ExchangeState& st = link.state;
  if (st.RxCount <= 2) {
    if (st.Tap != nullptr) ReportReply(link, Verdict::NoAnswer);
    CountFailure(link, kTextNoAnswer);
    ReportRefusals(link);
    return;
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
}

// Reads every waiting byte; true when there were any.
template <typename Take>
bool DrainPort(Link& link, Take take) {
  bool any = false;
  while (link.port.InBufferCount() > 0) {
    take(ReadPortByte(link.port));
    any = true;
  }
  if (any) {
    ReplyWatch& w = link.state.Watch;
    w.lastSeenUs = link.nowUs;
    w.lastByteUs = link.port.LastByteUs();
    if (!w.firstByteUs) w.firstByteUs = link.port.FirstByteUs().value_or(link.nowUs);
  }
  return any;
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
    ReplyWatch& w = st.Watch;
    std::copy(framed.begin(), framed.end(), w.sent.begin());
    w.sentLength = static_cast<int32_t>(framed.size());
  }
  if (st.Tap != nullptr) st.Tap->RequestSent({framed, repeated, written, static_cast<int32_t>(head)});
  return written ? static_cast<int32_t>(framed.size()) : 0;
}

StepReport TakeReply(Link& link) {
  ExchangeState& st = link.state;
  ReplyWatch& w = st.Watch;
  st.Pace.characterUs = link.port.CharacterUs();
  if (w.phase == LinePhase::Judged) {
    // Between a judged reply and the next request: the tail of a reply already
    // judged, or noise. It keeps the line busy and is judged no more.
    DrainPort(link, [](uint8_t) {});
    return {};
  }
  if (w.phase == LinePhase::Idle || !w.receiving) st.RxCount = 0;
  if (w.phase == LinePhase::Awaiting) w.receiving = true;
  DrainPort(link, [&](uint8_t byte) {
    if (w.phase == LinePhase::Awaiting) {
      TakeByte(st, byte);
    } else {
      StoreByte(st, byte);
    }
  });
  if (w.phase == LinePhase::Awaiting && w.handing) {
    // The request has not all left yet: no silence can be judged, and its line
    // time counts from when the port took the last of it.
    if (link.port.Sending() && st.RxCount == 0) return {false, 0, link.nowUs + CharactersUs(st.Pace, 1) + 1'000};
    w.handing = false;
    w.sentEndsUs = std::max(w.sentEndsUs, link.nowUs + CharactersUs(st.Pace, w.sentLength));
  }
  if (w.phase == LinePhase::Awaiting) {
    const int64_t until = AwaitedUntil(link);
    if (link.nowUs < until) return {false, 0, until};
    EndReception(st);
    w.phase = LinePhase::Judged;
  }
  Judge(link);
  w.echoDropped = 0;
  return {true, 0, std::nullopt};
}

StepReport SendWhenQuiet(Link& link) {
  ExchangeState& st = link.state;
  ReplyWatch& w = st.Watch;
  st.Pace.characterUs = link.port.CharacterUs();
  if (w.phase == LinePhase::Awaiting) return {};
  if (w.lastByteUs) {
    const int64_t quiet = *w.lastByteUs + FrameGapUs(st.Pace);
    if (link.nowUs < quiet) return {false, 0, quiet};
  }
  const int32_t sent = SendRequest(link);
  if (sent == 0) {
    w.phase = LinePhase::Idle;
    return {};
  }
  w.phase = LinePhase::Awaiting;
  w.receiving = false;
  w.sentEndsUs = link.nowUs + CharactersUs(st.Pace, sent);
  w.handing = link.port.Sending();
  w.firstByteUs.reset();
  w.echoMatched = 0;
  w.echoDropped = 0;
  return {false, sent, SilenceEndsUs(st)};
}

StepReport ExchangeStep(Link& link) {
  const StepReport taken = TakeReply(link);
  if (link.state.Watch.phase == LinePhase::Awaiting) return taken;
  StepReport sent = SendWhenQuiet(link);
  sent.judged = taken.judged;
  return sent;
}

}  // namespace Modbus
