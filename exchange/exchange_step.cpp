#include "exchange/exchange_step.h"

#include <algorithm>
#include <array>
#include <string>

#include "arith/bytes.h"
#include "arith/checksum.h"
#include "exchange/answers_request.h"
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

std::span<const uint8_t> Frame(const SentOnLine& sent) { return {sent.bytes.data(), static_cast<size_t>(sent.length)}; }

void ReportReply(Link& link, Verdict verdict) {
  const ExchangeState& st = link.state;
  JudgedReply reply;
  reply.bytes = std::span<const uint8_t>(st.RxBuffer.data(), static_cast<size_t>(st.RxCount));
  reply.verdict = verdict;
  if (verdict == Verdict::Exception) reply.exceptionCode = st.RxBuffer[2];
  reply.firstByteUs = link.port.FirstByteUs();
  reply.echoDropped = st.Watch.echoDropped;
  reply.requestEndUs = st.Watch.onLine.echoEndsUs;
  // Behind an echo the port's first-byte stamp is the echo's: the reply's own
  // first byte is known from when the step took it in.
  if (reply.echoDropped > 0 && st.RxCount > 0) reply.firstByteUs = st.Watch.replyFirstUs;
  st.Tap->ReplyJudged(reply);
}

void StoreByte(ExchangeState& st, uint8_t byte) {
  if (st.RxCount < kRxStoreMax) st.RxBuffer[static_cast<size_t>(st.RxCount++)] = byte;
}

// Bytes held back as a possible echo belong to the reply after all.
void ReleaseEcho(ExchangeState& st) {
  ReplyWatch& w = st.Watch;
  for (int32_t i = 0; i < w.echoMatched; ++i) StoreByte(st, w.onLine.bytes[static_cast<size_t>(i)]);
  w.echoMatched = -1;
}

// Whether the correct reply may be the request itself, byte for byte (a write of
// one register, a memory write): from such an exchange an echo cannot be told.
bool ReplyMayRepeatRequest(const ReplyWatch& w) { return ExpectedReplyLength(Frame(w.onLine), {}) == w.onLine.length; }

// Only an adapter already seen to echo (on another request) has the copy of such a
// request dropped.
bool EchoTellable(const ReplyWatch& w) { return w.echoes || !ReplyMayRepeatRequest(w); }

// ---- Bytes that are no reply of the request on the line ----

// The request whose late reply the stray may be: the one on the line once its own
// reply is over, else the one before it.
const SentOnLine& EarlierOf(const ReplyWatch& w) { return w.stray.afterReply ? w.onLine : w.before; }

bool StrayAnswersEarlier(const ReplyWatch& w) {
  const StrayWatch& s = w.stray;
  const SentOnLine& earlier = EarlierOf(w);
  return s.count >= 2 && earlier.length > 0 && AnswersRequest(Frame(earlier), s.bytes[0], s.bytes[1]);
}

// Whether the last two bytes are the checksum of those before (3 bytes at least).
bool CrcHolds(std::span<const uint8_t> bytes) {
  if (bytes.size() < 3) return false;
  const auto crc = Math::Crc16(bytes, static_cast<int32_t>(bytes.size()) - 3);
  return crc && *crc == bytes[bytes.size() - 2] + 256 * bytes[bytes.size() - 1];
}

std::span<const uint8_t> StrayBytes(const StrayWatch& s) { return {s.bytes.data(), static_cast<size_t>(s.count)}; }

// Reports and counts the stray bytes gathered, and forgets them.
void CloseStray(Link& link) {
  ExchangeState& st = link.state;
  ReplyWatch& w = st.Watch;
  StrayWatch& s = w.stray;
  if (!s.open) return;
  s.open = false;
  if (s.count == 0) return;
  ++w.straysSinceSend;
  const SentOnLine& earlier = EarlierOf(w);
  const bool late = earlier.timedOut && StrayAnswersEarlier(w);
  StrayFrame frame;
  frame.bytes = StrayBytes(s);
  frame.checksumGood = CrcHolds(frame.bytes);
  // Bytes of no frame that began while the request was still on the line or within
  // its gap answer nothing: they are the tail of the reply before (one that came,
  // not a late one), passed on after the request left, as a busy machine or an
  // adapter's latency may. Read before the request, they were trailing bytes; so
  // they are now, and the same unit gets the same verdict however they were read.
  const bool residue = !s.afterReply && !late && !frame.checksumGood && w.before.length > 0 && !w.before.timedOut &&
                       st.Pace.characterUs > 0 && s.firstUs < w.onLine.endsUs + FrameGapUs(st.Pace);
  frame.kind = late ? StrayKind::Late : (s.afterReply || residue) ? StrayKind::Trailing : StrayKind::Foreign;
  frame.firstByteUs = s.firstUs;
  frame.slot = late ? earlier.slot : residue ? w.before.slot : w.onLine.slot;
  if (late) {
    const int64_t delay = std::max<int64_t>(0, s.firstUs - earlier.echoEndsUs.value_or(earlier.endsUs));
    frame.delayUs = delay;
    frame.timeoutUs = earlier.timeoutUs;
    w.longestLateUs = std::max(w.longestLateUs, delay);
    st.Strays.lastLateDelayUs = delay;
    ++st.Strays.late;
  } else if (frame.kind == StrayKind::Trailing) {
    ++st.Strays.trailing;
  } else {
    ++st.Strays.foreign;
  }
  if (st.Tap != nullptr) st.Tap->StrayReceived(frame);
}

void OpenStray(ReplyWatch& w, bool afterReply, int64_t atUs) {
  StrayWatch& s = w.stray;
  s.open = true;
  s.count = 0;
  s.afterReply = afterReply;
  s.firstUs = atUs;
  s.lastUs = atUs;
}

// A stray frame ends with the length its shape gives (the earlier request's
// reply), with a checksum that holds, or when the store is full.
bool StrayComplete(const ReplyWatch& w) {
  const StrayWatch& s = w.stray;
  if (s.count >= kRxStoreMax) return true;
  if (StrayAnswersEarlier(w)) {
    if (const auto length = ExpectedReplyLength(Frame(EarlierOf(w)), StrayBytes(s))) return s.count >= *length;
  }
  return s.count >= 4 && CrcHolds(StrayBytes(s));
}

// Whether a byte at atUs begins a new frame after the open stray one: the line was
// quiet for the frame gap since its last byte, and for the burst margin too while
// it is a late reply not yet whole (its bytes may reach the program in bursts).
bool StrayEndedBefore(const ExchangeState& st, int64_t atUs) {
  const int64_t quiet = FrameGapUs(st.Pace) + (StrayAnswersEarlier(st.Watch) ? kBurstMarginUs : 0);
  return st.Pace.characterUs > 0 && atUs - st.Watch.stray.lastUs >= quiet;
}

void AddStray(Link& link, uint8_t byte, int64_t atUs) {
  ReplyWatch& w = link.state.Watch;
  StrayWatch& s = w.stray;
  if (s.count < kRxStoreMax) s.bytes[static_cast<size_t>(s.count++)] = byte;
  s.lastUs = atUs;
  // Bytes after a whole reply are reported once it is judged.
  if (StrayComplete(w) && !(s.afterReply && w.phase == LinePhase::Awaiting)) CloseStray(link);
}

// The bytes taken so far as the reply are not its reply after all: they move to
// the stray frame, which goes on with the bytes that follow; the wait goes on.
void ReplyToStray(Link& link) {
  ExchangeState& st = link.state;
  ReplyWatch& w = st.Watch;
  OpenStray(w, false, w.replyFirstUs);
  const int32_t n = st.RxCount;
  st.RxCount = 0;
  w.replyClassified = false;
  w.replyDoubtful = false;
  w.replyLength = -1;
  for (int32_t i = 0; i < n && w.stray.open; ++i) AddStray(link, st.RxBuffer[static_cast<size_t>(i)], w.replyFirstUs);
}

// The reply's address and function, once two bytes are in: a frame that cannot
// answer the request on the line is stray; one that began before the request and
// its 3.5-character gap were over is only doubtful (an instant line answers so).
void ClassifyReply(Link& link) {
  ExchangeState& st = link.state;
  ReplyWatch& w = st.Watch;
  if (w.replyClassified || st.RxCount < 2) return;
  w.replyClassified = true;
  if (!AnswersRequest(Frame(w.onLine), st.RxBuffer[0], st.RxBuffer[1])) {
    ReplyToStray(link);
    return;
  }
  const bool paced = st.Pace.characterUs > 0 && !w.instant;
  w.replyDoubtful = paced && w.replyFirstUs < w.onLine.endsUs + FrameGapUs(st.Pace);
}

// A doubtful reply that is whole: taken if it came whole while its request was
// still leaving (an instant line), else it is an earlier request's or a stranger's.
void SettleDoubtful(Link& link, int64_t lastUs) {
  ReplyWatch& w = link.state.Watch;
  if (!w.replyDoubtful) return;
  w.replyDoubtful = false;
  if (lastUs <= w.onLine.endsUs) {
    w.instant = true;
    return;
  }
  // Its bytes' own times are only as good as the program's reading of them: on a
  // busy machine a reply delivered at once is read late. One that came whole in the
  // chunk of the first byte since the request, that byte in while the request was
  // leaving, is taken (the line is not learned as instant from it). Only where a late
  // reply is waited for after a timeout (the guard): there no earlier request's reply
  // can still be under way. The window, which moves on at its tick, keeps the strict rule.
  if (link.state.Pace.lateGuard && w.replyChunk == w.drainChunk && w.replyFirstUs <= w.onLine.endsUs) return;
  ReplyToStray(link);
}

// One byte of the reply. While the bytes so far repeat the request, they are held
// back: a whole copy of a request whose reply differs from it is the adapter's echo.
void TakeByte(Link& link, uint8_t byte, int64_t atUs) {
  ExchangeState& st = link.state;
  ReplyWatch& w = st.Watch;
  if (w.stray.open) {
    // The frame gap ends a stray frame: what follows may be the reply. So does the
    // request's address and function inside bytes of no shape (noise, a stuck
    // byte): the reply begins there, however the bytes reached the program.
    StrayWatch& s = w.stray;
    const bool resync = !s.afterReply && !StrayAnswersEarlier(w) && s.count >= 1 &&
                        AnswersRequest(Frame(w.onLine), s.bytes[static_cast<size_t>(s.count - 1)], byte);
    if (resync) {
      const uint8_t address = s.bytes[static_cast<size_t>(--s.count)];
      CloseStray(link);
      w.replyFirstUs = atUs - CharactersUs(st.Pace, 1);
      StoreByte(st, address);
      w.echoMatched = -1;
    } else if (!StrayEndedBefore(st, atUs) || s.afterReply) {
      AddStray(link, byte, atUs);
      return;
    } else {
      CloseStray(link);
    }
  }
  if (w.replyLength >= 0 && st.RxCount >= w.replyLength) {
    // The reply is whole: a byte after it is the line's, whenever it came.
    OpenStray(w, true, atUs);
    AddStray(link, byte, atUs);
    return;
  }
  if (w.echoMatched >= 0 && st.RxCount == 0) {
    if (w.echoMatched < w.onLine.length && byte == w.onLine.bytes[static_cast<size_t>(w.echoMatched)]) {
      // The chunk of the reply's first byte, should these bytes not be an echo after all.
      if (w.echoMatched == 0) {
        w.replyChunk = w.anyByteSinceSend ? -1 : w.drainChunk;
        w.echoFirstUs = atUs;
      }
      if (++w.echoMatched == w.onLine.length) {
        if (EchoTellable(w)) {
          w.echoes = true;
          w.echoDropped = w.onLine.length;
          w.echoMatched = -1;
          // The adapter sends the echo back a character a byte, so it ends that long
          // after its first byte. A read that took the echo and the reply together
          // dates its bytes from the last, as if no turnaround lay between them.
          w.onLine.echoEndsUs = std::min(atUs, w.echoFirstUs + CharactersUs(st.Pace, w.onLine.length - 1));
        } else {
          ReleaseEcho(st);
        }
      }
      return;
    }
    // A reply that parts from the request before its end: no echo on this line.
    if (EchoTellable(w)) w.echoes = false;
    const int32_t held = w.echoMatched;
    ReleaseEcho(st);
    if (held > 0) w.replyFirstUs = atUs - CharactersUs(st.Pace, held);
  }
  if (st.RxCount == 0) {
    w.replyFirstUs = atUs;
    w.replyChunk = w.anyByteSinceSend ? -1 : w.drainChunk;
    // A first byte that is no address the request can be answered from begins no reply.
    if (w.onLine.length >= 2 && w.onLine.bytes[1] != Controller::kWriteMemory && byte != w.onLine.bytes[0]) {
      OpenStray(w, false, atUs);
      AddStray(link, byte, atUs);
      return;
    }
  }
  StoreByte(st, byte);
  ClassifyReply(link);
  if (st.RxCount == 0) return;  // it went to the stray frame
  if (w.replyLength < 0 && st.RxCount >= 2) {
    const std::span<const uint8_t> reply(st.RxBuffer.data(), static_cast<size_t>(st.RxCount));
    w.replyLength = ExpectedReplyLength(Frame(w.onLine), reply).value_or(-1);
  }
  if (w.replyLength >= 0 && st.RxCount >= w.replyLength) SettleDoubtful(link, atUs);
}

// After the reply was judged: bytes until the next request are the line's.
void TakeAfterJudged(Link& link, uint8_t byte, int64_t atUs) {
  ReplyWatch& w = link.state.Watch;
  if (w.stray.open && StrayEndedBefore(link.state, atUs)) CloseStray(link);
  if (!w.stray.open) OpenStray(w, true, atUs);
  AddStray(link, byte, atUs);
}

// When silence has lasted long enough to be judged: a controller answers only
// after the request's frame gap, and its first byte takes a character to arrive;
// the reply timeout counts from there.
int64_t SilenceEndsUs(const ExchangeState& st) {
  return st.Watch.onLine.endsUs + FrameGapUs(st.Pace) + CharactersUs(st.Pace, 1) + st.Pace.replyTimeoutUs;
}

int64_t LastByteUs(const ReplyWatch& w) { return w.lastByteUs.value_or(w.lastSeenUs); }

// Until when the reply to the request on the line is awaited; nowUs or earlier
// when it may be judged now. A reply that has begun is never cut while it is
// still arriving: only a quiet line after its last byte ends it.
int64_t AwaitedUntil(const Link& link) {
  const ExchangeState& st = link.state;
  const ReplyWatch& w = st.Watch;
  const LinePace& pace = st.Pace;
  if (st.RxCount == 0 && w.echoMatched <= 0) return SilenceEndsUs(st);
  if (st.RxCount >= kRxStoreMax) return link.nowUs;
  if (w.echoMatched > 0 || w.replyLength >= 0) {
    if (w.echoMatched <= 0 && st.RxCount >= w.replyLength) return link.nowUs;
    return LastByteUs(w) + FrameGapUs(pace) + kBurstMarginUs;
  }
  // Of a length that cannot be told: complete once its checksum checks, else
  // when the line has been quiet.
  if (st.RxCount >= 4 && CrcHolds({st.RxBuffer.data(), static_cast<size_t>(st.RxCount)})) return link.nowUs;
  return LastByteUs(w) + FrameGapUs(pace) + kQuietMarginUs;
}

// The reply as it stands is judged: a held-back echo goes back to it, and an
// "echo" of a request whose reply repeats it, that nothing followed, was the reply
// itself (an adapter that no longer echoes).
void EndReception(Link& link) {
  ExchangeState& st = link.state;
  ReplyWatch& w = st.Watch;
  if (w.echoMatched > 0) ReleaseEcho(st);
  if (st.RxCount == 0 && w.echoDropped > 0 && ReplyMayRepeatRequest(w) && w.straysSinceSend == 0 && !w.stray.open) {
    w.echoMatched = w.echoDropped;
    w.echoDropped = 0;
    w.echoes = false;
    w.onLine.echoEndsUs.reset();
    ReleaseEcho(st);
  }
  // Held-back bytes that cannot answer the request (a broadcast's copy) are no reply.
  if (st.RxCount >= 2 && !AnswersRequest(Frame(w.onLine), st.RxBuffer[0], st.RxBuffer[1])) ReplyToStray(link);
  // Bytes after a whole reply are reported after its judgement.
  if (!w.stray.afterReply) CloseStray(link);
}

void Judge(Link& link) {
  ExchangeState& st = link.state;
  if (st.RxCount <= 2) {
    if (st.Tap != nullptr) ReportReply(link, Verdict::NoAnswer);
    if (st.Watch.phase == LinePhase::Judged) {
      st.Watch.onLine.timedOut = true;
      st.Watch.timedOutAtUs = SilenceEndsUs(st);
    }
    CountFailure(link, kTextNoAnswer);
    ReportRefusals(link);
    return;
  }

  // A reply longer than a CRC may cover cannot be checked: it counts as a mismatch.
  // A frame that cannot answer the request never gets here (it is stray).
  if (CrcHolds({st.RxBuffer.data(), static_cast<size_t>(st.RxCount)})) {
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

// Reads every waiting byte, each with the latest time it can have come (the
// port's stamp of the last byte, less a character for each byte after it, or the
// step's time); true when there were any.
template <typename Take>
bool DrainPort(Link& link, Take take) {
  ExchangeState& st = link.state;
  ReplyWatch& w = st.Watch;
  bool any = false;
  std::array<uint8_t, 64> chunk{};
  for (int32_t waiting = link.port.InBufferCount(); waiting > 0; waiting = link.port.InBufferCount()) {
    const auto n = static_cast<size_t>(std::min<int32_t>(waiting, static_cast<int32_t>(chunk.size())));
    for (size_t i = 0; i < n; ++i) chunk[i] = ReadPortByte(link.port);
    const int64_t last = std::min(link.port.LastByteUs().value_or(link.nowUs), link.nowUs);
    ++w.drainChunk;
    for (size_t i = 0; i < n; ++i) {
      int64_t at = last - CharactersUs(st.Pace, static_cast<int64_t>(n - 1 - i));
      if (!w.anyByteSinceSend) {
        if (const auto first = link.port.FirstByteUs()) at = std::min(at, *first);
      }
      take(chunk[i], at);
      w.anyByteSinceSend = true;
    }
    any = true;
  }
  if (any) {
    w.lastSeenUs = link.nowUs;
    w.lastByteUs = link.port.LastByteUs();
    if (!w.firstByteUs) w.firstByteUs = link.port.FirstByteUs().value_or(link.nowUs);
  }
  return any;
}

// Whether the reply taken in began after the request's time was up, by the port's
// own stamp of its first byte. A step that ran late (a timer a busy machine held up)
// finds such a reply already in and would take it in time; without a precise stamp
// the step's reading is all there is, and the reply is given the benefit of the doubt.
bool ReplyBeganLate(const Link& link) {
  const ExchangeState& st = link.state;
  const ReplyWatch& w = st.Watch;
  if (st.RxCount == 0 || st.Pace.characterUs == 0 || w.instant || w.echoDropped > 0 || w.straysSinceSend > 0 ||
      w.stray.open || !link.port.FirstByteStamped())
    return false;
  const std::optional<int64_t> first = link.port.FirstByteUs();
  return first && *first > SilenceEndsUs(st);
}

// The request on the line is judged unanswered, and the bytes taken as its reply go
// on as the late reply they are, named with their delay.
void JudgeReplyLate(Link& link) {
  ExchangeState& st = link.state;
  ReplyWatch& w = st.Watch;
  const auto held = st.RxBuffer;
  const int32_t n = st.RxCount;
  const int64_t first = link.port.FirstByteUs().value_or(link.nowUs);
  st.RxCount = 0;
  w.replyClassified = false;
  w.replyDoubtful = false;
  w.replyLength = -1;
  w.phase = LinePhase::Judged;
  Judge(link);
  for (int32_t i = 0; i < n; ++i) TakeAfterJudged(link, held[static_cast<size_t>(i)], first + CharactersUs(st.Pace, i));
}

// After an unanswered request, the next one to the same unit waits for the late
// reply first (see kLateGuardMaxUs), so that the late reply cannot pass for the
// next one's. A reply that begins while the next request is leaving, or within
// its gap, is told late by its time; so the guard ends that much sooner. An
// instant line has no time to tell by. None: the request may go now.
std::optional<int64_t> LateGuardEndsUs(Link& link) {
  const ExchangeState& st = link.state;
  const ReplyWatch& w = st.Watch;
  if (!st.Pace.lateGuard || !w.onLine.timedOut || w.onLine.length < 1 || st.Pace.characterUs == 0) return std::nullopt;
  int32_t address = link.view.SlaveAddress();
  int32_t length = w.onLine.length;
  if (!QueueEmpty(st.txQueue)) {
    const auto head = static_cast<size_t>(st.txQueue.readIndex);
    if (st.txQueue.routes[head].address >= 0) address = st.txQueue.routes[head].address;
    length = st.txQueue.lengths[head] + 3;
  }
  if (address != w.onLine.bytes[0]) return std::nullopt;  // another unit's late reply never passes for it
  const int64_t timeout = w.onLine.timeoutUs;
  int64_t guard = std::min(timeout, kLateGuardMaxUs);
  if (w.longestLateUs > timeout) guard = std::max(guard, w.longestLateUs - timeout + kQuietMarginUs);
  guard = std::min(guard, kLateGuardLimitUs);
  return w.timedOutAtUs + guard - CharactersUs(st.Pace, length) - FrameGapUs(st.Pace);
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
    // The request before stays known while its late reply may still come.
    ReplyWatch& w = st.Watch;
    w.before = w.onLine;
    w.onLine = SentOnLine{};
    std::copy(framed.begin(), framed.end(), w.onLine.bytes.begin());
    w.onLine.length = static_cast<int32_t>(framed.size());
    w.onLine.slot = static_cast<int32_t>(head);
    w.onLine.timeoutUs = st.Pace.replyTimeoutUs;
  }
  if (st.Tap != nullptr) st.Tap->RequestSent({framed, repeated, written, static_cast<int32_t>(head)});
  return written ? static_cast<int32_t>(framed.size()) : 0;
}

StepReport TakeReply(Link& link) {
  ExchangeState& st = link.state;
  ReplyWatch& w = st.Watch;
  st.Pace.characterUs = link.port.CharacterUs();
  if (w.phase == LinePhase::Judged) {
    // Between a judged reply and the next request: a late reply to a request that
    // went unanswered, the tail of a reply already judged, or noise. It keeps the
    // line busy, and is reported and counted, never judged.
    DrainPort(link, [&](uint8_t byte, int64_t at) { TakeAfterJudged(link, byte, at); });
    return {};
  }
  if (w.phase == LinePhase::Idle || !w.receiving) st.RxCount = 0;
  if (w.phase == LinePhase::Awaiting) w.receiving = true;
  DrainPort(link, [&](uint8_t byte, int64_t at) {
    if (w.phase == LinePhase::Awaiting) {
      TakeByte(link, byte, at);
    } else {
      StoreByte(st, byte);
    }
  });
  if (w.phase == LinePhase::Awaiting && w.handing) {
    // The request has not all left yet: no silence can be judged, and its line
    // time counts from when the port took the last of it.
    if (link.port.Sending() && st.RxCount == 0) return {false, 0, link.nowUs + CharactersUs(st.Pace, 1) + 1'000};
    w.handing = false;
    w.onLine.endsUs = std::max(w.onLine.endsUs, link.nowUs + CharactersUs(st.Pace, w.onLine.length));
  }
  if (w.phase == LinePhase::Awaiting && ReplyBeganLate(link)) {
    JudgeReplyLate(link);
    w.echoDropped = 0;
    return {true, 0, std::nullopt};
  }
  if (w.phase == LinePhase::Awaiting) {
    int64_t until = AwaitedUntil(link);
    if (link.nowUs >= until && w.replyDoubtful && st.RxCount > 0) {
      // Begun too soon and never whole: no reply; the request's own may still come.
      w.replyDoubtful = false;
      ReplyToStray(link);
      CloseStray(link);
      until = AwaitedUntil(link);
    }
    if (link.nowUs < until) return {false, 0, until};
    EndReception(link);
    w.phase = LinePhase::Judged;
  }
  Judge(link);
  w.echoDropped = 0;
  if (w.stray.open && StrayComplete(w)) CloseStray(link);
  return {true, 0, std::nullopt};
}

StepReport SendWhenQuiet(Link& link) {
  ExchangeState& st = link.state;
  ReplyWatch& w = st.Watch;
  st.Pace.characterUs = link.port.CharacterUs();
  if (w.phase == LinePhase::Awaiting) return {};
  if (w.lastByteUs) {
    int64_t quiet = *w.lastByteUs + FrameGapUs(st.Pace);
    // A frame after the reply that answers the request too (a second unit's) and is
    // not yet whole is still arriving, in bursts on a busy machine: the line is quiet
    // only once the burst margin has passed as well, so the frame is not cut in two.
    if (w.stray.open && w.stray.afterReply && StrayAnswersEarlier(w) && !StrayComplete(w)) quiet += kBurstMarginUs;
    if (link.nowUs < quiet) return {false, 0, quiet};
  }
  if (const auto guard = LateGuardEndsUs(link); guard && link.nowUs < *guard && link.port.PortOpen())
    return {false, 0, *guard};
  CloseStray(link);  // the line is quiet: what came since the reply has ended
  const int32_t sent = SendRequest(link);
  if (sent == 0) {
    w.phase = LinePhase::Idle;
    return {};
  }
  w.phase = LinePhase::Awaiting;
  w.receiving = false;
  w.onLine.endsUs = link.nowUs + CharactersUs(st.Pace, sent);
  w.handing = link.port.Sending();
  w.firstByteUs.reset();
  w.echoMatched = 0;
  w.echoDropped = 0;
  w.anyByteSinceSend = false;
  w.straysSinceSend = 0;
  w.replyClassified = false;
  w.replyDoubtful = false;
  w.replyLength = -1;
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
