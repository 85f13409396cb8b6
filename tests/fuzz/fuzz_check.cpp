// Fuzz target: the controller check against any controller, on the fake port and a
// clock of its own. The bytes choose the recipe (a few exchanges, the versions
// expected, the rig's wiring), the program, attended or not, the line (speed, reply
// timeout, an adapter that echoes), how the check is driven (the window's 50 ms
// tick, or the bench paced by the line), and exchange by exchange what the
// controller answers: the good reply of a small controller of the target's own
// (outputs, inputs, 4-20 mA outputs, memory), silence, a bad checksum, another
// address or function, an exception, a short or long frame, garbage, a reply split
// across steps, early or late. They also choose faults the controller always has
// (an output stuck off, no memory functions, another address in its replies), the
// operator's answers, a dead input on the rig, and a stop at any step. Checked on
// every input:
// - the check ends within a bound derived from the recipe and the reply timeout;
// - every step ends with a verdict, and none is "Годен" without what it claims
//   seen on the wire in good replies (each output pattern read back, each wired
//   input seen to follow, the address read twice and its write acknowledged, ...);
// - a controller that answers every request well and in time fails no step;
// - at the end, stopped or not, the last write of the outputs (202) is 0 and the
//   last of each 4-20 mA output (204, 205) is 0 (4 mA), wherever they were written;
// - the stored address (memory cell 10) is only ever written with its own value;
// - every frame goes to the controller's address with a correct checksum, and none
//   leaves within 3.5 characters of the last byte received.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "check/check_engine.h"
#include "exchange/exchange_step.h"
#include "exchange/line_pace.h"
#include "tests/fakes/engine_fixture.h"
#include "tests/fuzz/owner_loop.h"
#include "tests/fuzz/reply_shapes.h"
#include "tests/fuzz/timed_line.h"
#include "tests/support/frame_crc.h"

namespace {

using Check::StepId;
using Check::Verdict;
using Tests::Fuzz::Bytes;
using Tests::Fuzz::Shape;

// What the failing run was, for whoever reads the report.
std::string gRun;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "check property failed: %s\n%s", what, gRun.c_str());
  std::abort();
}

void Expect(bool ok, const char* what) {
  if (!ok) Fail(what);
}

// One character at 115200 to 4800 baud, 8N2 (even: 3.5 characters are whole).
constexpr std::array<int64_t, 4> kCharacterUs{96, 574, 1146, 2292};
constexpr int32_t kOperatorTicksMax = 63;       // an operator acts on a prompt within this many ticks
constexpr int64_t kInputPromptUs = 30'000'000;  // an input prompt's own time-out

// A register of the status block and the registers the check writes.
constexpr int32_t kInputsRegister = 200;
constexpr int32_t kOutputsRegister = 202;
constexpr int32_t kAnalog1 = 204;
constexpr int32_t kAnalog2 = 205;
constexpr uint8_t kAddressCell = 10;

// The controller on the other end: what it holds, and the good reply to a request
// addressed to it. Writes take effect when heard, whether or not the reply arrives.
struct Controller {
  uint8_t address = 1;
  bool io = false;  // the older controller: status block 200..205, versions at 204, 205
  uint16_t outputs = 0;
  uint16_t signals = 0;           // inputs the operator applies
  std::array<int32_t, 11> rig{};  // output n drives input rig[n] (1..6); 0: not wired
  int32_t deadInput = 0;          // this input never shows
  std::array<uint16_t, 2> analog{};
  uint16_t protocolVersion = 0x0102;
  uint16_t softwareVersion = 0x030C;
  uint8_t stored = 1;  // memory cell 10: the stored Modbus address
  // Faults of its own, the same on every request: an output that never switches on,
  // memory functions it does not know, replies from another address than its own.
  int32_t stuckOutput = 0;
  bool noMemory = false;
  std::optional<uint8_t> repliesAs;

  uint16_t Inputs() const {
    uint16_t in = signals;
    for (int32_t out = 1; out <= 10; ++out)
      if (rig[static_cast<size_t>(out)] != 0 && (outputs >> (out - 1) & 1) != 0)
        in = static_cast<uint16_t>(in | 1 << (rig[static_cast<size_t>(out)] - 1));
    if (deadInput != 0) in = static_cast<uint16_t>(in & ~(1 << (deadInput - 1)));
    return static_cast<uint16_t>(in & 0x3F);
  }

  std::optional<uint16_t> Register(int32_t reg) const {
    switch (reg) {
      case 200: return Inputs();
      case 201: return 0;
      case 202: return outputs;
      case 203: return 0;
      case 204: return io ? protocolVersion : analog[0];
      case 205: return io ? softwareVersion : analog[1];
      case 206: return io ? std::nullopt : std::optional<uint16_t>(protocolVersion);
      case 207: return io ? std::nullopt : std::optional<uint16_t>(softwareVersion);
    }
    return std::nullopt;
  }

  bool Write(int32_t reg, uint16_t value) {
    if (reg == 202) outputs = static_cast<uint16_t>(value & 0x3FF & ~(stuckOutput != 0 ? 1 << (stuckOutput - 1) : 0));
    if (!io && (reg == 204 || reg == 205)) analog[static_cast<size_t>(reg - 204)] = value;
    return reg == 202 || reg == 203 || (!io && (reg == 204 || reg == 205));
  }

  // Its reply's body (no checksum) to a frame with a good checksum for this address;
  // none for anything else.
  std::optional<Bytes> Answer(const Bytes& f) {
    auto body = Serve(f);
    if (body && repliesAs) (*body)[0] = *repliesAs;
    return body;
  }

  std::optional<Bytes> Serve(const Bytes& f) {
    if (f.size() < 4 || !Tests::Support::CrcOk(f) || f[0] != address) return std::nullopt;
    const uint8_t fn = f[1];
    const Bytes exception{address, static_cast<uint8_t>(fn | 0x80), 2};
    const int32_t reg = f.size() >= 6 ? f[2] << 8 | f[3] : -1;
    if (fn == 3 && f.size() == 8) {
      const int32_t count = f[4] << 8 | f[5];
      if (count < 1 || count > 8) return exception;
      Bytes r{address, 3, static_cast<uint8_t>(2 * count)};
      for (int32_t i = 0; i < count; ++i) {
        const auto value = Register(reg + i);
        if (!value) return exception;
        r.push_back(static_cast<uint8_t>(*value >> 8));
        r.push_back(static_cast<uint8_t>(*value & 0xFF));
      }
      return r;
    }
    if (fn == 6 && f.size() == 8) {
      if (!Write(reg, static_cast<uint16_t>(f[4] << 8 | f[5]))) return exception;
      return Bytes(f.begin(), f.end() - 2);
    }
    if (fn == 16 && f.size() >= 11) {
      const int32_t count = f[4] << 8 | f[5];
      if (count < 1 || f[6] != 2 * count || f.size() != static_cast<size_t>(9 + 2 * count)) return exception;
      for (int32_t i = 0; i < count; ++i)
        if (!Write(reg + i, static_cast<uint16_t>(f[7 + 2 * i] << 8 | f[8 + 2 * i]))) return exception;
      return Bytes(f.begin(), f.begin() + 6);
    }
    if ((fn == 100 || fn == 101) && !noMemory && f.size() >= 7 && f[2] == 0 && f[3] == kAddressCell && f[4] == 1) {
      if (fn == 101) {
        if (f.size() != 8) return exception;
        stored = f[5];
      }
      return Bytes{address, fn, 0, kAddressCell, 1, stored};
    }
    return Bytes{address, static_cast<uint8_t>(fn | 0x80), 1};
  }
};

// A frame with a good checksum from the address asked that went out whole, leading
// a reply, with what the controller held when it answered.
struct GoodReply {
  Bytes request;
  Bytes body;
  uint16_t outputs = 0;
  uint16_t inputs = 0;
};

// The values written to a holding register, in frame order (functions 6 and 16).
std::vector<uint16_t> WritesTo(const std::vector<Bytes>& frames, int32_t reg) {
  std::vector<uint16_t> values;
  for (const Bytes& f : frames) {
    if (f.size() < 8) continue;
    const int32_t first = f[2] << 8 | f[3];
    if (f[1] == 6 && first == reg) values.push_back(static_cast<uint16_t>(f[4] << 8 | f[5]));
    if (f[1] == 16 && f.size() >= 9) {
      const int32_t count = f[4] << 8 | f[5];
      const int32_t index = reg - first;
      if (index >= 0 && index < count && f.size() >= static_cast<size_t>(9 + 2 * index + 2))
        values.push_back(static_cast<uint16_t>(f[7 + 2 * index] << 8 | f[8 + 2 * index]));
    }
  }
  return values;
}

struct Setup {
  Check::CheckOptions options;
  bool io = false;
  bool paced = false;  // the bench's run paced by the line; otherwise the window's tick
  bool echoes = false;
  int64_t characterUs = 1146;
  int64_t replyTimeoutUs = 100'000;
  int64_t latencyUs = 0;   // how late the bench hears of bytes that arrived
  int64_t stopAtStep = 0;  // 0: never stopped
};

struct Bench final : Check::CheckEvents {
  Bench(const Setup& s, Controller c, FuzzedDataProvider& bytes)
      : setup(s), e(s.io ? Modbus::kIoVariant : Modbus::kFullVariant), ctl(std::move(c)), in(bytes) {
    e.port.characterUs = s.characterUs;
    e.state.Pace.replyTimeoutUs = s.replyTimeoutUs;
    e.window.slaveAddress = ctl.address;
    e.link.nowUs = 1'000'000'000;
    e.state.Tap = &tap;
  }

  Setup setup;
  Tests::Fakes::Engine e;
  Controller ctl;
  FuzzedDataProvider& in;
  Tests::Fuzz::TimedLine line;
  Check::CheckState state;
  Check::OwnRequestsTap tap{state.own, [this] { return e.link.nowUs; }};
  Check::CheckLink link{e.state, e.variant, this};
  std::vector<GoodReply> good;
  int64_t controllerBusyUntilUs = 0;
  size_t answered = 0;
  bool perfect = true;  // every reply good and in time, the rig sound, the operator as asked
  // The operator: what to do with the prompt shown, after how many ticks.
  std::optional<Check::Prompt> prompt;
  int32_t operatorWait = 0;
  int operatorMove = 0;
  int32_t yesAnswers = 0;

  int64_t NowMs() const { return e.link.nowUs / 1000; }

  void PromptShown(const Check::Prompt& p) override {
    prompt = p;
    operatorWait = in.ConsumeIntegralInRange<int32_t>(0, kOperatorTicksMax);
    operatorMove = in.ConsumeIntegralInRange<int>(0, 3);
  }
  void PromptClosed() override { prompt.reset(); }

  // The operator at the window: applies or removes the signal asked for, answers
  // "Да", or (as the bytes choose) presses "Нет" or "Пропустить", applies the signal
  // to another input, or walks away.
  void Operate() {
    if (!prompt || operatorWait-- > 0) return;
    const Check::Prompt p = *prompt;
    prompt.reset();
    if (p.yesNo) {
      const Check::Answer answer = operatorMove == 1   ? Check::Answer::No
                                   : operatorMove == 2 ? Check::Answer::Skip
                                                       : Check::Answer::Yes;
      if (answer == Check::Answer::No) perfect = false;
      if (answer == Check::Answer::Yes) ++yesAnswers;
      return Check::AnswerPrompt(state, answer);
    }
    if (operatorMove == 2) return Check::AnswerPrompt(state, Check::Answer::Skip);
    if (operatorMove == 3) {
      perfect = false;  // away: the prompt's time runs out
      return;
    }
    int32_t input = p.text.back() - '0';
    if (input < 1 || input > 6) Fail("an input prompt without its input's number");
    if (operatorMove == 1) {
      perfect = false;
      input = input % 6 + 1;
    }
    const auto bit = static_cast<uint16_t>(1 << (input - 1));
    if (p.text.rfind("Подайте", 0) == 0) ctl.signals = static_cast<uint16_t>(ctl.signals | bit);
    if (p.text.rfind("Снимите", 0) == 0) ctl.signals = static_cast<uint16_t>(ctl.signals & ~bit);
  }

  // What the controller (and an echoing adapter) put on the line for a frame just written.
  void Respond() {
    while (answered < e.port.written.size()) {
      const Bytes f = e.port.written[answered++];
      const int64_t now = e.link.nowUs;
      const int64_t c = setup.characterUs;
      const int64_t sentEnds = now + c * static_cast<int64_t>(f.size());
      if (setup.echoes) {
        line.Send(f, now + c, c, Tests::Fuzz::Origin::Echo);
        // On purpose: the reply to a memory write repeats the request, so with nothing
        // after it the adapter's copy is taken by the exchange for the reply; that is
        // the exchange's rule, and the acknowledgement it gives counts as seen.
        if (f[1] == 101) good.push_back({f, Bytes(f.begin(), f.end() - 2), ctl.outputs, ctl.Inputs()});
      }
      // Half duplex: a request that comes while the controller still talks is not heard.
      if (now <= controllerBusyUntilUs) {
        perfect = false;
        continue;
      }
      const auto shape = static_cast<Shape>(in.ConsumeIntegralInRange<int>(0, Tests::Fuzz::kShapeCount - 1));
      const int64_t delay = setup.replyTimeoutUs * in.ConsumeIntegralInRange<int64_t>(0, 255) / 128;
      // A controller that answers within the request's 3.5-character gap breaks the
      // line's rule: its reply cannot be told from an earlier request's late one.
      Modbus::LinePace pace;
      pace.characterUs = c;
      const int64_t gap = Modbus::FrameGapUs(pace);
      if (shape != Shape::Good || 2 * delay > setup.replyTimeoutUs || delay < gap) perfect = false;
      if (shape == Shape::Silence && in.ConsumeBool()) continue;  // not heard at all
      const auto body = ctl.Answer(f);
      if (!body || shape == Shape::Silence) continue;
      const Tests::Fuzz::Reply reply = Tests::Fuzz::Shaped(shape, *body, in, 2 * setup.replyTimeoutUs);
      if (reply.first.size() + reply.rest.size() > Tests::Fuzz::kMaxReplyBytes) Fail("a reply longer than its bound");
      // A reply that begins with its request's very bytes (a memory read of the value
      // the request's checksum starts with, whose own checksum goes on as the
      // request's did) is taken by the exchange for an adapter's echo of it.
      if (reply.first.size() >= f.size() && std::equal(f.begin(), f.end(), reply.first.begin())) perfect = false;
      controllerBusyUntilUs = Tests::Fuzz::PutReply(line, reply, sentEnds + delay, c);
      if (reply.framed && (*reply.framed)[0] == f[0]) good.push_back({f, *reply.framed, ctl.outputs, ctl.Inputs()});
    }
  }

  // A frame leaves only to the controller, with a correct checksum, on a quiet line.
  void CheckWritten(size_t before) const {
    for (size_t i = before; i < e.port.written.size(); ++i) {
      const Bytes& f = e.port.written[i];
      Expect(Tests::Support::CrcOk(f), "a frame with a wrong checksum");
      Expect(f[0] == ctl.address, "a frame to another address than the controller's");
      Expect(line.Quiet(e.link.nowUs, setup.characterUs),
             "a frame written within 3.5 characters of the last byte received");
    }
  }

  // One exchange step as the window runs it (the operator, the step, the check), or
  // as the bench does; its time to run again.
  std::optional<int64_t> Step() {
    line.Deliver(e.port, e.link.nowUs);
    const size_t before = e.port.written.size();
    if (!setup.paced) Operate();
    const Modbus::StepReport report = Tests::Fuzz::OwnerStep(e.link, setup.paced, [this] {
      Check::AdvanceCheck(state, link, NowMs());
      return Check::CheckBusy(state);
    });
    CheckWritten(before);
    Respond();
    return report.wakeUs;
  }
};

// The recipe's numbers, small, and the rig's wiring.
Check::Recipe ChosenRecipe(FuzzedDataProvider& in, const Controller& ctl) {
  Check::Recipe r;
  r.exchanges = in.ConsumeIntegralInRange<int32_t>(1, 20);
  r.maxErrorPercent = in.ConsumeIntegralInRange<int32_t>(0, 100);
  r.replyTimeoutMs =
      in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(10, 250) : in.ConsumeIntegralInRange<int32_t>(10, 10000);
  auto version = [&](uint16_t own) -> std::optional<Check::Version> {
    const int pick = in.ConsumeIntegralInRange<int>(0, 2);
    if (pick == 0) return std::nullopt;
    const uint16_t v = pick == 1 ? own : in.ConsumeIntegral<uint16_t>();
    return Check::Version{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v & 0xFF)};
  };
  r.protocolVersion = version(ctl.protocolVersion);
  r.softwareVersion = version(ctl.softwareVersion);
  const int32_t wires = in.ConsumeIntegralInRange<int32_t>(0, 10);
  std::array<bool, 11> used{};
  for (int32_t i = 0; i < wires; ++i) {
    const int32_t out = in.ConsumeIntegralInRange<int32_t>(1, 10);
    if (used[static_cast<size_t>(out)]) continue;
    used[static_cast<size_t>(out)] = true;
    r.loopback.push_back({out, in.ConsumeIntegralInRange<int32_t>(1, 6)});
  }
  return r;
}

// How many exchange steps the check may take at most.
//
// Requests of the check, each tried at most 3 times unless said otherwise:
//   "Связь" N polls, tried once each; "Версии" 1; "Выходы" 12 patterns, each a
//   write and a read (24); "Входы" on a rig 2 writes a wire and up to 4 reads after
//   each, every read tried 3 times too (15 tries a half, 30 a wire); "Аналоговые
//   выходы" 6 writes; "Память" 3; the switching off 3 (outputs, two 4-20 mA
//   outputs). So at most tries = N + 3 * (1 + 24 + 6 + 3 + 3) + 30 * wires.
// One exchange, from its request to the step that sends the next, lasts at most:
//   the request (11 characters), the reply's delay (< 2 timeouts) and its pause
//   when split (<= 2 timeouts), the reply and an echo (40 + 11 characters), the
//   adapter's 20 ms that the step allows on top, and 3.5 characters of quiet:
//   span = 4 * timeout + 70 characters + 20 ms. A late reply of the exchange before
//   lands in this one only in place of its own (the controller does not hear a
//   request while it talks), so it ends within the same span.
// The window: one tick judges and sends, so an exchange takes span / 50 ms + 2
//   ticks; the idle poll the window sends while the check queues its next request
//   doubles the exchanges. Prompts add their time: an input prompt its 30 s and
//   the exchanges to the next reply after it, an analog prompt the operator's
//   ticks. The first tick sends an idle poll before the check begins.
// The bench: the check queues before the step sends, so one exchange a try; a step
//   runs when its timer comes or bytes arrive, each arrival adding a step and the
//   timer it sets, so an exchange takes at most 3 + 2 * 51 steps (an echo of 11).
int64_t StepBound(const Setup& s) {
  const Check::Recipe& r = s.options.recipe;
  const int64_t wires = static_cast<int64_t>(r.loopback.size());
  const int64_t tries = r.exchanges + 3 * (1 + 24 + 6 + 3 + 3) + 30 * wires;
  if (s.paced) return tries * (3 + 2 * 51) + 2;
  const int64_t span = 4 * s.replyTimeoutUs + 70 * s.characterUs + 20'000;
  const int64_t exchange = span / Tests::Fuzz::kTickUs + 2;
  int64_t ticks = 1 + 2 * tries * exchange;
  const bool operatorInputs = s.options.attended && r.loopback.empty();
  if (operatorInputs) ticks += 12 * (kInputPromptUs / Tests::Fuzz::kTickUs + 1 + 2 * exchange);
  if (s.options.attended && !s.io) ticks += 6 * (kOperatorTicksMax + 2);
  return ticks;
}

// "Годен" only for what good replies showed on the wire. A reply counts whenever it
// came: a late reply to a request is taken, rightly, for the reply to the same
// request sent again, so a step may pass on a reply to an earlier one.
void CheckPassedSteps(const Bench& b) {
  const Check::Recipe& recipe = b.setup.options.recipe;
  auto passed = [&](StepId id) { return b.state.steps[static_cast<size_t>(id)].verdict == Verdict::Passed; };
  // The reply to a read of `count` registers from `reg`, of its length.
  auto isRead = [](const GoodReply& g, int32_t reg, int32_t count) {
    return g.request[1] == 3 && (g.request[2] << 8 | g.request[3]) == reg &&
           (g.request[4] << 8 | g.request[5]) == count && g.body.size() == static_cast<size_t>(3 + 2 * count) &&
           g.body[1] == 3 && g.body[2] == 2 * count;
  };
  const int32_t statusCount = b.setup.io ? 6 : 8;
  auto statusSeen = [&](auto&& shows) {
    for (const GoodReply& g : b.good)
      if (isRead(g, kInputsRegister, statusCount) && shows(g)) return true;
    return false;
  };

  if (passed(StepId::Versions)) {
    Expect(statusSeen([](const GoodReply&) { return true; }), "\"Версии\" passed without a good status reply");
    auto matches = [](const std::optional<Check::Version>& want, uint16_t own) {
      return !want || (want->major == own >> 8 && want->minor == (own & 0xFF));
    };
    Expect(matches(recipe.protocolVersion, b.ctl.protocolVersion) &&
               matches(recipe.softwareVersion, b.ctl.softwareVersion),
           "\"Версии\" passed with versions other than the recipe's");
  }
  if (passed(StepId::Outputs)) {
    std::set<uint16_t> readBack;
    for (const GoodReply& g : b.good)
      if (isRead(g, kOutputsRegister, 1)) readBack.insert(static_cast<uint16_t>(g.body[3] << 8 | g.body[4]));
    for (int k = 0; k < 10; ++k)
      Expect(readBack.count(static_cast<uint16_t>(1 << k)) == 1,
             "\"Выходы\" passed without reading back an output alone");
    Expect(readBack.count(0x3FF) == 1 && readBack.count(0) == 1,
           "\"Выходы\" passed without reading back all on and off");
  }
  if (passed(StepId::Inputs)) {
    for (const Check::Wire& w : recipe.loopback) {
      const auto alone = static_cast<uint16_t>(1 << (w.output - 1));
      const auto bit = static_cast<uint16_t>(1 << (w.input - 1));
      Expect(statusSeen([&](const GoodReply& g) { return g.outputs == alone && (g.inputs & bit) != 0; }),
             "\"Входы\" passed without the wired input seen on");
      Expect(statusSeen([&](const GoodReply& g) { return g.outputs == 0 && (g.inputs & bit) == 0; }),
             "\"Входы\" passed without the wired input seen off");
    }
    if (recipe.loopback.empty())
      for (int32_t input = 1; input <= 6; ++input)
        Expect(statusSeen([&](const GoodReply& g) { return (g.inputs >> (input - 1) & 1) != 0; }),
               "\"Входы\" passed without each input seen on");
  }
  if (passed(StepId::Analog)) {
    Expect(b.yesAnswers >= 6, "\"Аналоговые выходы\" passed without the operator's six confirmations");
    for (int32_t reg : {kAnalog1, kAnalog2}) {
      std::set<uint16_t> acknowledged;
      for (const GoodReply& g : b.good)
        if (const auto values = WritesTo({g.request}, reg);
            !values.empty() && g.body.size() == 6 && std::equal(g.body.begin(), g.body.end(), g.request.begin()))
          acknowledged.insert(values.back());
      Expect(acknowledged.size() >= 3, "\"Аналоговые выходы\" passed without each point's write acknowledged");
    }
  }
  if (passed(StepId::Memory)) {
    int reads = 0;
    int writes = 0;
    for (const GoodReply& g : b.good) {
      if (g.body.size() != 6 || g.body[2] != 0 || g.body[3] != kAddressCell || g.body[4] != 1) continue;
      reads += g.body[1] == 100;
      writes += g.body[1] == 101;
    }
    Expect(reads >= 2 && writes >= 1, "\"Память\" passed without the address read twice and its write acknowledged");
  }
}

// The frames written, judged on their own: the unit is left safe.
void CheckLeftSafe(const Bench& b) {
  const auto& frames = b.e.port.written;
  for (int32_t reg : {kOutputsRegister, kAnalog1, kAnalog2}) {
    const auto values = WritesTo(frames, reg);
    if (!values.empty()) Expect(values.back() == 0, "the outputs or a 4-20 mA output left other than off at the end");
  }
  for (const Bytes& f : frames)
    if (f.size() >= 6 && f[1] == 101)
      Expect(f[2] == 0 && f[3] == kAddressCell && f[5] == b.ctl.stored,
             "memory written elsewhere than the address cell, or with another value than its own");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  Controller ctl;
  Setup s;
  s.io = in.ConsumeBool();
  ctl.io = s.io;
  ctl.address = in.ConsumeIntegralInRange<uint8_t>(1, 247);
  ctl.protocolVersion = in.ConsumeIntegral<uint16_t>();
  ctl.softwareVersion = in.ConsumeIntegral<uint16_t>();
  ctl.stored = in.ConsumeIntegral<uint8_t>();
  s.options.recipe = ChosenRecipe(in, ctl);
  s.options.attended = in.ConsumeBool();
  s.options.analogOutputs = !s.io;
  s.paced = !s.options.attended && in.ConsumeBool();  // an operator is at the window
  s.echoes = in.ConsumeBool();
  s.characterUs = kCharacterUs[in.ConsumeIntegralInRange<size_t>(0, kCharacterUs.size() - 1)];
  s.replyTimeoutUs = int64_t{s.options.recipe.replyTimeoutMs} * 1000;
  s.latencyUs = in.ConsumeIntegralInRange<int64_t>(0, 16) * 1000;
  for (const Check::Wire& w : s.options.recipe.loopback) ctl.rig[static_cast<size_t>(w.output)] = w.input;
  ctl.deadInput = in.ConsumeIntegralInRange<int32_t>(0, 6);
  ctl.stuckOutput = in.ConsumeIntegralInRange<int32_t>(0, 10);
  ctl.noMemory = in.ConsumeBool();
  if (in.ConsumeBool()) ctl.repliesAs = static_cast<uint8_t>(ctl.address + in.ConsumeIntegralInRange<uint8_t>(1, 255));
  const int64_t bound = StepBound(s);
  gRun.clear();
  s.stopAtStep = in.ConsumeBool() ? in.ConsumeIntegralInRange<int64_t>(1, bound) : 0;

  Bench b(s, ctl, in);
  const uint8_t storedBefore = b.ctl.stored;
  if (b.ctl.stuckOutput != 0 || b.ctl.noMemory || b.ctl.repliesAs) b.perfect = false;
  if (b.ctl.deadInput != 0) {
    for (const Check::Wire& w : s.options.recipe.loopback)
      if (w.input == b.ctl.deadInput) b.perfect = false;
    if (s.options.attended && s.options.recipe.loopback.empty()) b.perfect = false;
  }
  auto versionAsOwn = [](const std::optional<Check::Version>& want, uint16_t own) {
    return !want || (want->major == own >> 8 && want->minor == (own & 0xFF));
  };
  if (!versionAsOwn(s.options.recipe.protocolVersion, b.ctl.protocolVersion) ||
      !versionAsOwn(s.options.recipe.softwareVersion, b.ctl.softwareVersion))
    b.perfect = false;

  Check::StartCheck(b.state, s.options, b.NowMs());
  int64_t steps = 0;
  std::optional<int64_t> wake;
  while (Check::CheckBusy(b.state)) {
    Expect(++steps <= bound, "the check does not end within its bound");
    wake = b.Step();
    if (steps == s.stopAtStep) Check::StopCheck(b.state, b.link, b.NowMs());
    b.e.link.nowUs = Tests::Fuzz::NextStepUs(b.e.link.nowUs, wake, s.paced, b.line, s.latencyUs);
  }

  gRun = "steps: " + std::to_string(steps) + " of " + std::to_string(bound) + (s.paced ? ", bench" : ", window") +
         (s.options.attended ? ", attended" : "") + (s.echoes ? ", echo" : "") + ", timeout " +
         std::to_string(s.options.recipe.replyTimeoutMs) + " ms, exchanges " +
         std::to_string(s.options.recipe.exchanges) + ", wires " + std::to_string(s.options.recipe.loopback.size()) +
         (b.state.stopped ? ", stopped" : "") + "\n";
  for (const Check::StepResult& step : b.state.steps)
    gRun += "  " + std::string(Check::StepName(step.id)) + ": " + std::string(Check::VerdictText(step.verdict)) + " " +
            step.note + "\n";
  for (const Check::StepResult& step : b.state.steps)
    Expect(step.verdict != Verdict::Pending && step.verdict != Verdict::Running, "a step left without a verdict");
  Expect(b.ctl.stored == storedBefore, "the stored address changed");
  CheckPassedSteps(b);
  CheckLeftSafe(b);
  if (b.perfect)
    Expect(Check::OverallVerdict(b.state) != Verdict::Failed, "a controller that answers well fails a step");
  return 0;
}
