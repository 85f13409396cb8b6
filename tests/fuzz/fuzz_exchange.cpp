// Fuzz target: the exchange engine over many consecutive steps on a clock that
// advances, with arbitrary bytes and good replies arriving over time (a character
// time a byte), an adapter that may echo every request, requests queued in between,
// the port opening and closing and the slave address changing. After every action
// the engine is checked against a small model of its own (the pending requests, the
// line's phase) and an independent CRC:
// - at most 511 requests pending, and a refused request changes nothing;
// - the ring holds exactly what was queued: nothing lost, duplicated or reordered;
// - the head leaves only after a reply whose checksum holds;
// - the reply judged is what came in since the request (an echo of the request may
//   be taken off its front), after the stray frames reported before it, at most
//   260 bytes; a frame whose address or function cannot answer the request is
//   never judged as its reply, and one reported late answers an unanswered request;
// - every frame sent is the head, with the slave address and a correct checksum;
// - nothing is sent on a closed port;
// - a step that waits for a reply writes nothing, and no frame leaves within 3.5
//   characters of the last byte received; once the line is quiet the next one does,
//   unless the request before went unanswered and its late reply may still come;
// - a reply is judged only when complete (its length from the request) or the line
//   has been quiet after it, and never waited for past its time (a bound of the
//   line, below).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "exchange/exchange_step.h"
#include "exchange/line_pace.h"
#include "exchange/request_ring.h"
#include "exchange/status_texts.h"
#include "exchange/traffic_tap.h"
#include "memory/param_table.h"
#include "tests/fakes/fake_main_window.h"
#include "tests/fakes/fake_serial_port.h"
#include "tests/fuzz/timed_line.h"
#include "tests/support/frame_crc.h"

namespace {

using Bytes = std::vector<uint8_t>;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "engine model check failed: %s\n", what);
  std::abort();
}

void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

// Frames are checked with the simulator's CRC (bit by bit), not the table-driven
// one under test.
using Tests::Support::WithCrc;

// Character times of common lines (115200, 9600 and 4800 at 8N2), and an instant
// line. Even, so 3.5 characters is a whole number of microseconds.
constexpr std::array<int64_t, 4> kCharacterUs{0, 96, 1146, 2292};
constexpr size_t kStoreMax = 260;
// What a USB adapter may add to a reply's time on the line (bursts, latency): no
// less than the exchange allows for a begun reply's bursts.
constexpr int64_t kAdapterLatencyUs = 50'000;
static_assert(kAdapterLatencyUs >= Modbus::kBurstMarginUs && kAdapterLatencyUs >= Modbus::kQuietMarginUs);
// The longest reply a request may be answered by: a memory read of 255 bytes.
constexpr int64_t kLongestReply = 262;

// A complete reply's length, by the protocol's rules: a read of n registers 5 + 2n
// (a frame holds 256 at most), a write 8, the memory functions 7 + n, an exception
// 5. None while it cannot be told (another function than asked, an unknown one).
std::optional<size_t> ReplyLength(const Bytes& request, const Bytes& reply) {
  if (request.size() < 4) return std::nullopt;
  const uint8_t fn = request[1];
  if (reply.size() >= 2 && reply[1] == (fn | 0x80)) return 5;
  if (reply.size() >= 2 && reply[1] != fn) return std::nullopt;
  if (fn == 3 && request.size() >= 8) return std::min<size_t>(256, 5 + 2 * size_t(request[4] << 8 | request[5]));
  if (fn == 6 || fn == 16) return 8;
  if ((fn == 100 || fn == 101) && request.size() >= 7) return 7 + size_t{request[4]};
  return std::nullopt;
}

// Whether a frame beginning with this address and function can answer the request:
// its address (a broadcast never; a memory write's reply may carry another) and its
// function or that function's exception.
bool Answers(const Bytes& request, uint8_t address, uint8_t function) {
  if (request.size() < 2 || request[0] == 0) return false;
  if (function != request[1] && function != (request[1] | 0x80)) return false;
  return address == request[0] || request[1] == 101;
}

enum class Phase : uint8_t { Idle, Awaiting, Judged };

// The stray frames the step reports, in order.
struct StrayTap final : Modbus::TrafficTap {
  std::vector<Modbus::StrayKind> kinds;
  std::vector<Bytes> frames;
  std::vector<int64_t> delays;
  size_t beforeJudged = 0;  // reports made before the latest judgement
  void ReplyJudged(const Modbus::JudgedReply&) override { beforeJudged = frames.size(); }
  void RequestSent(const Modbus::SentRequest&) override {}
  void StrayReceived(const Modbus::StrayFrame& s) override {
    kinds.push_back(s.kind);
    frames.emplace_back(s.bytes.begin(), s.bytes.end());
    delays.push_back(s.delayUs.value_or(-1));
  }
};

// What the engine should hold and do, kept apart from its own state.
struct Model {
  std::deque<Bytes> pending;  // positions 1..length of each pending request, head first
  bool pollToggle = false;
  int32_t transactionId = 0;
  int64_t errors = 0;
  Phase phase = Phase::Idle;
  Bytes sent;                      // the frame on the line
  int64_t sentEndsUs = 0;          // when its last byte left
  Bytes received;                  // what came in since it left
  std::optional<int64_t> firstUs;  // when the first of those came
  bool timedOut = false;           // judged unanswered
  Bytes before;                    // the request before it
  bool beforeTimedOut = false;
  int64_t silenceEndedUs = 0;  // when the unanswered request's time was up
  int64_t longestLateUs = 0;   // the longest delay of a late reply reported
  size_t straysSeen = 0;       // stray reports already weighed
  size_t straysAtSend = 0;     // stray reports before the request on the line went out
  size_t deliveredAtSend = 0;  // bytes the port had received when it went out
  size_t judgedCount = 0;      // bytes taken as its reply
};

struct Harness {
  Modbus::ExchangeState state;
  Tests::Fakes::FakeSerialPort port;  // counts the frames written to it while closed
  Tests::Fakes::FakeMainWindow window;
  Modbus::Variant variant = Modbus::kFullVariant;
  EEPROM::ParamTable params;
  Modbus::Link link{state, port, window, variant, params};
  Tests::Fuzz::TimedLine line;
  bool echoes = false;  // the adapter sends every request back
  std::optional<int64_t> wakeUs;
  Model model;
  StrayTap strays;

  Harness(int64_t characterUs, int64_t replyTimeoutUs, bool echo) : echoes(echo) {
    Modbus::AttachTap(state, strays);
    EEPROM::BuildParamTable(params);
    window.params.resize(params.size());
    port.characterUs = characterUs;
    state.Pace.replyTimeoutUs = replyTimeoutUs;
    link.nowUs = 1'000'000;
  }

  int64_t Chars(size_t n) const { return port.characterUs * static_cast<int64_t>(n); }
  // When silence may be judged: the reply timeout after the earliest a reply can
  // come (the request's last byte, its 3.5-character gap and one character).
  int64_t SilenceEndsUs() const {
    return model.sentEndsUs + (port.characterUs * 7 + 1) / 2 + Chars(1) + state.Pace.replyTimeoutUs;
  }
  bool Quiet() const { return line.Quiet(link.nowUs, port.characterUs); }

  void CheckRing() const {
    const Modbus::TxQueue& q = state.txQueue;
    Check(Modbus::PendingCount(q) <= Modbus::kMaxPending, "more than 511 pending");
    Check(static_cast<size_t>(Modbus::PendingCount(q)) == model.pending.size(), "pending count differs from queued");
    int index = q.readIndex;
    for (const Bytes& expected : model.pending) {
      const auto i = static_cast<size_t>(index);
      Check(q.lengths[i] == static_cast<int32_t>(expected.size()), "pending slot length differs");
      Check(q.frames(i, 0) == 0, "position 0 of a pending slot is not 0");
      for (size_t p = 0; p < expected.size(); ++p)
        Check(q.frames(i, p + 1) == expected[p], "pending slot content differs (lost, duplicated or reordered)");
      index = (index + 1) % Modbus::kSlotCount;
    }
  }

  // One user request of positions 1..length; the ring must take it exactly
  // when fewer than 511 are pending, and a refusal must change nothing.
  void Queue(const Bytes& body) {
    Bytes positions{0};
    positions.insert(positions.end(), body.begin(), body.end());
    const int16_t read = state.txQueue.readIndex;
    const int16_t write = state.txQueue.writeIndex;
    const bool accepted = Modbus::PublishRequest(state.txQueue, positions);
    const bool room = model.pending.size() < static_cast<size_t>(Modbus::kMaxPending);
    Check(accepted == room, "ring refused a request it had room for, or took a 512th");
    if (accepted) {
      model.pending.push_back(body);
    } else {
      Check(state.txQueue.readIndex == read && state.txQueue.writeIndex == write, "a refused request moved an index");
    }
    CheckRing();
  }

  // Bytes that start arriving `afterUs` from now.
  void Arriving(const Bytes& bytes, int64_t afterUs) {
    line.Send(bytes, link.nowUs + afterUs, port.characterUs, Tests::Fuzz::Origin::Device);
  }

  // A reply of the shape the request on the line asks for (its data `fill`), or
  // its exception; cut to `keep` bytes when that is shorter: a reply that stops.
  void Answer(bool exception, const Bytes& fill, size_t keep, int64_t afterUs) {
    const Bytes& s = model.sent;
    if (s.size() < 4) return;
    Bytes body{s[0], s[1]};
    size_t data = 0;
    if (exception) {
      body[1] = static_cast<uint8_t>(s[1] | 0x80);
      data = 1;
    } else if (s[1] == 3 && s.size() >= 8) {
      data = std::min<size_t>(2 * size_t(s[4] << 8 | s[5]), 251);
      body.push_back(static_cast<uint8_t>(data));
    } else if (s[1] == 6 || s[1] == 16) {
      body.assign(s.begin(), s.begin() + std::min<ptrdiff_t>(6, static_cast<ptrdiff_t>(s.size())));
    } else if ((s[1] == 100 || s[1] == 101) && s.size() >= 7) {
      body.insert(body.end(), s.begin() + 2, s.begin() + 5);
      data = s[4];
    }
    for (size_t i = 0; i < data; ++i) body.push_back(i < fill.size() ? fill[i] : 0);
    Bytes reply = WithCrc(body);
    if (keep < reply.size()) reply.resize(keep);
    Arriving(reply, afterUs);
  }

  // Until when a reply may be awaited at most: its time to begin after the request,
  // the longest reply's time on the line after it began (with an echo ahead of it),
  // or the frame gap after the last byte, each with the adapter's latency.
  int64_t AwaitedAtMost() const {
    int64_t until = SilenceEndsUs();
    if (model.firstUs)
      until = std::max(until, *model.firstUs + Chars(model.sent.size() + kLongestReply) + kAdapterLatencyUs);
    if (line.lastUs) until = std::max(until, *line.lastUs + Chars(4) + kAdapterLatencyUs);
    return until;
  }

  // A judged reply after a request: what came in since, or that without an echo of
  // the request on its front, after the stray frames reported since the request;
  // stored up to 260 bytes. A stray frame of 260 bytes or more was cut: then only
  // the bytes' order is not checked.
  void CheckJudgedBytes(const Bytes& judged, size_t straysBefore) const {
    // Judged unanswered once its time was up, by the port's stamp of a reply that
    // began too late: those bytes go on as strays, weighed by CheckStrays.
    if (judged.empty() && link.nowUs >= SilenceEndsUs()) return;
    Bytes in = model.received;
    if (in.size() >= model.sent.size() && std::equal(model.sent.begin(), model.sent.end(), in.begin()))
      in.erase(in.begin(), in.begin() + static_cast<ptrdiff_t>(model.sent.size()));
    Bytes strayBytes;
    for (size_t i = straysBefore; i < strays.beforeJudged; ++i) {
      if (strays.frames[i].size() >= kStoreMax) return;
      strayBytes.insert(strayBytes.end(), strays.frames[i].begin(), strays.frames[i].end());
    }
    auto stored = [](Bytes b) {
      if (b.size() > kStoreMax) b.resize(kStoreMax);
      return b;
    };
    const auto fits = [&](const Bytes& from) {
      if (from.size() < strayBytes.size() || !std::equal(strayBytes.begin(), strayBytes.end(), from.begin()))
        return false;
      const Bytes rest(from.begin() + static_cast<ptrdiff_t>(strayBytes.size()), from.end());
      const Bytes head(rest.begin(), rest.begin() + static_cast<ptrdiff_t>(std::min(rest.size(), judged.size())));
      return judged.size() >= kStoreMax ? stored(rest) == judged || head == judged : head == judged;
    };
    Check(fits(in) || fits(model.received), "reply judged is not what came in since the request, after its strays");
    if (judged.size() >= 2)
      Check(Answers(model.sent, judged[0], judged[1]), "a frame that cannot answer the request was judged its reply");
  }

  // Stray frames reported since the last look: a late one answers an unanswered
  // request (the one on the line once its reply is over, or the one before).
  void CheckStrays() {
    for (; model.straysSeen < strays.kinds.size(); ++model.straysSeen) {
      if (strays.kinds[model.straysSeen] != Modbus::StrayKind::Late) continue;
      const Bytes& f = strays.frames[model.straysSeen];
      Check(f.size() >= 2, "a late reply of fewer than two bytes");
      const bool ofOnLine = model.timedOut && Answers(model.sent, f[0], f[1]);
      const bool ofBefore = model.beforeTimedOut && Answers(model.before, f[0], f[1]);
      Check(ofOnLine || ofBefore, "a frame reported late answers no unanswered request");
      model.longestLateUs = std::max(model.longestLateUs, strays.delays[model.straysSeen]);
    }
  }

  // Until when the next request may wait after an unanswered one, for its late reply.
  int64_t GuardEndsAtMostUs() const {
    if (!model.timedOut || port.characterUs == 0 || !state.Pace.lateGuard) return link.nowUs;
    const int64_t timeout = state.Pace.replyTimeoutUs;
    int64_t guard = std::min(timeout, Modbus::kLateGuardMaxUs);
    if (model.longestLateUs > timeout) guard = std::max(guard, model.longestLateUs - timeout + Modbus::kQuietMarginUs);
    return model.silenceEndedUs + std::min(guard, Modbus::kLateGuardLimitUs);
  }

  // Until when the next request may wait for stray bytes still arriving: only once
  // more came since the request than were taken as its reply, and the burst margin
  // after the last of them at most.
  int64_t StraysArrivingAtMostUs() const {
    if (!line.lastUs || line.delivered.size() <= model.deliveredAtSend + model.judgedCount) return link.nowUs;
    return *line.lastUs + Chars(4) + Modbus::kBurstMarginUs;
  }

  // Judged before its time: silent, before the reply timeout; begun and short of
  // the length the request gives, or of a length that cannot be told (unless its
  // checksum holds), while it was still arriving.
  void CheckNotHalfWay(const Bytes& judged, bool crcHolds) const {
    const int64_t now = link.nowUs;
    if (judged.empty()) {
      Check(now >= SilenceEndsUs(), "silence judged before the reply timeout");
      return;
    }
    if (judged.size() >= kStoreMax) return;
    if (const auto length = ReplyLength(model.sent, judged)) {
      if (judged.size() < *length) Check(Quiet(), "a reply judged half-way, while still arriving");
    } else if (!crcHolds) {
      Check(Quiet(), "a reply of unknown length judged while still arriving");
    }
  }

  void Step(int64_t afterUs) {
    link.nowUs += afterUs;
    line.Deliver(port, link.nowUs);
    // What this step will collect, and whether it holds as a reply.
    Bytes fresh;
    if (port.open) fresh.assign(port.incoming.begin(), port.incoming.end());
    if (model.phase == Phase::Awaiting) {
      if (!model.firstUs && !fresh.empty()) model.firstUs = line.delivered[line.delivered.size() - fresh.size()].atUs;
      model.received.insert(model.received.end(), fresh.begin(), fresh.end());
    }
    const size_t sentBefore = port.written.size();
    const int closedBefore = port.outputsWhileClosed;

    const Modbus::StepReport report = Modbus::ExchangeStep(link);
    wakeUs = report.wakeUs;
    Check(!report.wakeUs || *report.wakeUs > link.nowUs, "a step asks to run again at once or in the past");
    Check(!port.open || port.incoming.empty(), "step left bytes waiting on an open port");
    Check(port.outputsWhileClosed == closedBefore, "a frame was written to a closed port");

    switch (model.phase) {
      case Phase::Idle: Check(report.judged, "nothing awaited, yet the step did not judge at once"); break;
      case Phase::Judged: Check(!report.judged, "a reply judged twice"); break;
      case Phase::Awaiting:
        if (!report.judged) {
          Check(link.nowUs < AwaitedAtMost(), "a reply awaited past its time");
          Check(report.wakeUs && *report.wakeUs <= AwaitedAtMost(),
                "a waiting step asks to wake past the reply's time");
          Check(port.written.size() == sentBefore, "a step that waits for a reply wrote a frame");
          CheckRing();
          return;
        }
        break;
    }
    if (report.judged) Judged(fresh);
    model.phase = model.phase == Phase::Awaiting ? Phase::Judged : model.phase;
    CheckStrays();

    // The next request: only once the line has been quiet for 3.5 characters.
    if (!Quiet()) {
      Check(port.written.size() == sentBefore, "a frame written within 3.5 characters of the last byte received");
      Check(report.wakeUs && *report.wakeUs <= std::max(*line.lastUs + Chars(4), StraysArrivingAtMostUs()),
            "the step does not ask to run when quiet");
      CheckRing();
      return;
    }
    if (port.open && port.written.size() == sentBefore) {
      // Held back for the late reply of the unanswered request before it, or, with
      // bytes in beyond the reply (a second unit's frame, a late reply not yet
      // whole), for the burst margin after the last of them.
      const int64_t heldAtMostUs = std::max(GuardEndsAtMostUs(), StraysArrivingAtMostUs());
      Check(link.nowUs < heldAtMostUs, "not exactly one frame sent on a quiet open line");
      Check(report.wakeUs && *report.wakeUs <= heldAtMostUs, "the step does not ask to run after the guard");
      CheckRing();
      return;
    }
    if (model.pending.empty()) QueueIdle();
    CheckRing();
    if (!port.open) {
      Check(port.written.size() == sentBefore, "a frame was sent on a closed port");
      model.phase = Phase::Idle;
      return;
    }
    Check(port.written.size() == sentBefore + 1, "not exactly one frame sent on a quiet open line");
    Bytes expected{static_cast<uint8_t>(window.slaveAddress)};
    expected.insert(expected.end(), model.pending.front().begin(), model.pending.front().end());
    Check(port.written.back() == WithCrc(expected), "frame sent is not the head with address and checksum");
    Check(report.sent == static_cast<int32_t>(expected.size() + 2), "the step reports another count than it wrote");
    model.phase = Phase::Awaiting;
    model.deliveredAtSend = line.delivered.size();
    model.judgedCount = 0;
    model.before = model.sent;
    model.beforeTimedOut = model.timedOut;
    model.timedOut = false;
    model.sent = port.written.back();
    model.straysAtSend = strays.frames.size();
    model.sentEndsUs = link.nowUs + Chars(model.sent.size());
    model.received.clear();
    model.firstUs.reset();
    if (echoes) line.Send(model.sent, link.nowUs + port.characterUs, port.characterUs, Tests::Fuzz::Origin::Echo);
    Check(report.wakeUs == SilenceEndsUs(), "the step does not wake for the reply's time");
  }

  void Judged(const Bytes& fresh) {
    const Bytes judged(state.RxBuffer.begin(), state.RxBuffer.begin() + state.RxCount);
    if (model.phase == Phase::Awaiting) model.judgedCount = judged.size();
    if (model.phase == Phase::Awaiting) {
      CheckJudgedBytes(judged, model.straysAtSend);
      if (judged.size() <= 2) {
        model.timedOut = true;
        model.silenceEndedUs = SilenceEndsUs();
      }
    } else {
      Bytes stored = fresh;
      if (stored.size() > kStoreMax) stored.resize(kStoreMax);
      Check(judged == stored, "with nothing awaited, the bytes judged are not those that came");
    }
    const size_t n = judged.size();
    const bool good = n >= 3 && n - 2 <= 255 && Sim::CrcMatches(judged);
    if (model.phase == Phase::Awaiting) CheckNotHalfWay(judged, good);
    // A refused request is reported in the status line, in place of the step's
    // own text; only after a refusal.
    const bool refusalShown = window.status == Modbus::kTextQueueFull;
    Check(!refusalShown || state.txQueue.refused > 0, "overflow reported without a refusal");
    if (good) {
      Check(refusalShown || window.status.rfind(Modbus::kTextLinkUp, 0) == 0, "good reply without the link-up text");
      if (!model.pending.empty()) model.pending.pop_front();
    } else {
      ++model.errors;
      Check(refusalShown || window.status == (n <= 2 ? Modbus::kTextNoAnswer : Modbus::kTextCrcMismatch),
            "wrong failure text");
    }
    Check(state.ExchangeErrors.value_or(0) == model.errors, "error count differs");
    if (model.errors > 0) Check(window.debug == std::to_string(model.errors), "lbl_dbg differs from the count");
  }

  // The engine's own request when nothing is queued: status poll and transaction
  // write in turn.
  void QueueIdle() {
    if (!model.pollToggle) {
      model.pending.push_back({3, 0, 200, 0, static_cast<uint8_t>(variant.statusRegisterCount)});
    } else {
      model.transactionId = model.transactionId + 1 > 65534 ? 0 : model.transactionId + 1;
      model.pending.push_back({6, 0, 203, static_cast<uint8_t>(model.transactionId >> 8),
                               static_cast<uint8_t>(model.transactionId & 0xFF)});
      Check(window.transaction == std::to_string(model.transactionId), "lbl_tr_id differs");
    }
    model.pollToggle = !model.pollToggle;
  }

  // A closed port loses what is on its way; a reopened one starts empty.
  void TogglePort() {
    port.open = !port.open;
    port.incoming.clear();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int64_t characterUs = kCharacterUs[in.ConsumeIntegralInRange<size_t>(0, kCharacterUs.size() - 1)];
  const int64_t replyTimeoutUs = in.ConsumeIntegralInRange<int64_t>(10, 200) * 1000;
  Harness h(characterUs, replyTimeoutUs, in.ConsumeBool());
  for (int action = 0; action < 4000 && in.remaining_bytes() > 0; ++action) {
    switch (in.ConsumeIntegralInRange<int>(0, 8)) {
      case 0: {  // arbitrary bytes, arriving from some time on
        const int64_t after = in.ConsumeIntegralInRange<int64_t>(0, 2 * replyTimeoutUs);
        h.Arriving(in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 300)), after);
        break;
      }
      case 1: {  // a reply with a correct checksum, any address and function
        const int64_t after = in.ConsumeIntegralInRange<int64_t>(0, 2 * replyTimeoutUs);
        h.Arriving(WithCrc(in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(1, 40))), after);
        break;
      }
      case 2: {  // one user request of 1..254 positions
        Bytes body = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(1, 254));
        if (body.empty()) body.push_back(3);
        h.Queue(body);
        break;
      }
      case 3: {  // a burst of small requests, to reach the 511 bound
        const int count = in.ConsumeIntegralInRange<int>(1, 600);
        const uint8_t function = in.ConsumeIntegral<uint8_t>();
        for (int i = 0; i < count; ++i)
          h.Queue({function, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i & 0xFF)});
        break;
      }
      case 4: h.TogglePort(); break;
      case 5: h.window.slaveAddress = in.ConsumeIntegralInRange<int32_t>(0, 127); break;
      case 6:  // some time later, or a few characters later (a reply still arriving)
        h.Step(in.ConsumeBool() ? in.ConsumeIntegralInRange<int64_t>(0, 80'000)
                                : characterUs * in.ConsumeIntegralInRange<int64_t>(0, 20));
        break;
      case 7: {  // the reply the request on the line asks for, maybe stopping short
        const bool exception = in.ConsumeBool();
        const size_t keep = in.ConsumeIntegralInRange<size_t>(0, 300);
        const int64_t after = in.ConsumeIntegralInRange<int64_t>(0, 2 * replyTimeoutUs);
        h.Answer(exception, in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 16)), keep, after);
        break;
      }
      default: {  // when the step before asked to run again, or the next tick
        const int64_t at = h.wakeUs.value_or(h.link.nowUs + 50'000);
        h.Step(std::max<int64_t>(at - h.link.nowUs, 0));
        break;
      }
    }
  }
  return 0;
}
