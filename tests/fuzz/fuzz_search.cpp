// Fuzz target: the controller search on the fake port and a clock of its own. The
// bytes choose the line settings it starts from and whether it tries the other
// speeds, a controller (its address, the speed it answers at, maybe another address
// in its replies) or none, an adapter
// that echoes, how the search is driven (the window's tick with any reply timeout
// of its configuration, or the bench paced by the line), a cancel at any step, and
// probe by probe what comes back: the controller's reply good or spoilt (silence, a
// bad checksum, another address or function, an exception, a short or long frame,
// garbage, split, early or late), and at any address a stray reply of any shape.
// Checked on every input:
// - the search ends within a bound of its plan: its passes of 127 addresses;
// - it reports a controller only when a reply that began with the address asked,
//   with a good checksum, came on the line after a probe to that address at the
//   settings it reports; an adapter's echo of the probe is no such reply;
// - it leaves the port at the settings reported, or at those it began with;
// - a controller within its plan that answers every probe well and in time, with
//   nothing else on the line, is found, at its address and speed.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "check/controller_search.h"
#include "check/reply_timeout.h"
#include "exchange/exchange_step.h"
#include "exchange/line_pace.h"
#include "tests/fakes/engine_fixture.h"
#include "tests/fuzz/owner_loop.h"
#include "tests/fuzz/reply_shapes.h"
#include "tests/fuzz/timed_line.h"
#include "tests/support/frame_crc.h"

namespace {

using Tests::Fuzz::Bytes;
using Tests::Fuzz::Shape;

std::string gRun;  // what the failing run was, for the report

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "search property failed: %s\n%s", what, gRun.c_str());
  std::abort();
}

void Expect(bool ok, const char* what) {
  if (!ok) Fail(what);
}

constexpr std::array<const char*, 6> kSettings{"9600,n,8,2", "19200,e,8,1",       "115200,n,8,1",
                                               "4800,o,7,2", "57600 , N , 8 , 2", "9600,x,8,2"};

// One character at these settings, in whole microseconds rounded up to an even
// number (so 3.5 characters are whole): any parity letter but n is a bit; settings
// of another form count as 9600 8N2.
int64_t CharacterUs(const std::string& settings) {
  int32_t baud = 0;
  const auto [end, ec] = std::from_chars(settings.data(), settings.data() + settings.size(), baud);
  std::string rest(end, settings.data() + settings.size());
  std::erase(rest, ' ');
  if (ec != std::errc() || baud <= 0 || rest.size() != 6) return 1146;
  const int64_t bits = 1 + (rest[3] - '0') + (rest[1] == 'n' || rest[1] == 'N' ? 0 : 1) + (rest[5] - '0');
  const int64_t us = (bits * 1'000'000 + baud - 1) / baud;
  return us + us % 2;
}

struct Setup {
  Check::SearchOptions options;
  bool paced = false;
  bool echoes = false;
  int64_t replyTimeoutUs = 30'000;
  int64_t latencyUs = 0;
  std::optional<uint8_t> address;    // of the controller on the line, if any
  std::string speed;                 // the settings it answers at
  std::optional<uint8_t> repliesAs;  // a controller that puts another address in its replies
  int64_t cancelAtStep = 0;          // 0: never cancelled
};

// A frame written, and where the bytes that came after it begin in the line's log.
struct Written {
  Bytes frame;
  std::string settings;
  size_t deliveredFrom = 0;
};

struct Bench {
  Bench(const Setup& s, FuzzedDataProvider& bytes) : setup(s), in(bytes) {
    e.state.Tap = &tap;
    e.port.settings = s.options.settings;
    e.state.Pace.replyTimeoutUs = s.replyTimeoutUs;
    e.link.nowUs = 1'000'000'000;
    e.window.slaveAddress = 1;
  }

  Setup setup;
  FuzzedDataProvider& in;
  Tests::Fakes::Engine e;
  Tests::Fuzz::TimedLine line;
  Check::SearchState search;
  Check::OwnRequestsTap tap{search.own, [this] { return e.link.nowUs; }};
  Check::SearchLink link{e.state, e.port};
  std::vector<Written> written;
  int64_t busyUntilUs = 0;
  bool perfect = true;  // the controller answered every probe to it well and in time, and nothing else came

  void Respond() {
    while (written.size() < e.port.written.size()) {
      const Bytes& f = e.port.written[written.size()];
      const std::string settings = e.port.settings.value_or("");
      written.push_back({f, settings, line.delivered.size()});
      const int64_t now = e.link.nowUs;
      const int64_t c = e.port.characterUs;
      const int64_t sentEnds = now + c * static_cast<int64_t>(f.size());
      if (setup.echoes) line.Send(f, now + c, c, Tests::Fuzz::Origin::Echo);
      if (now <= busyUntilUs) {  // the one who talks does not hear
        perfect = false;
        continue;
      }
      const bool controller = setup.address && f.size() == 8 && Tests::Support::CrcOk(f) && f[0] == *setup.address &&
                              settings == setup.speed;
      // Anyone else answers only when the bytes say so.
      if (!controller && !in.ConsumeBool()) continue;
      const auto shape = static_cast<Shape>(in.ConsumeIntegralInRange<int>(0, Tests::Fuzz::kShapeCount - 1));
      const int64_t delay = setup.replyTimeoutUs * in.ConsumeIntegralInRange<int64_t>(0, 255) / 128;
      // A controller that answers within the probe's 3.5-character gap breaks the
      // line's rule: its reply cannot be told from an earlier probe's late one.
      Modbus::LinePace pace;
      pace.characterUs = c;
      if (!controller || shape != Shape::Good || 2 * delay > setup.replyTimeoutUs || delay < Modbus::FrameGapUs(pace))
        perfect = false;
      // The reply to a read of one register: the controller's outputs, or a stranger's.
      const uint8_t from = controller && setup.repliesAs ? *setup.repliesAs : f[0];
      const Bytes body{from, f.size() > 1 ? f[1] : uint8_t{3}, 2, 0, in.ConsumeIntegral<uint8_t>()};
      const Tests::Fuzz::Reply reply = Tests::Fuzz::Shaped(shape, body, in, 2 * setup.replyTimeoutUs);
      busyUntilUs = Tests::Fuzz::PutReply(line, reply, sentEnds + delay, c);
    }
  }

  // One exchange step, then the search; its time to run again.
  std::optional<int64_t> Step() {
    e.port.characterUs = CharacterUs(e.port.settings.value_or(""));
    line.Deliver(e.port, e.link.nowUs);
    const size_t before = e.port.written.size();
    const Modbus::StepReport report = Tests::Fuzz::OwnerStep(e.link, setup.paced, [this] {
      Check::AdvanceSearch(search, link);
      return search.running;
    });
    for (size_t i = before; i < e.port.written.size(); ++i)
      Expect(line.Quiet(e.link.nowUs, e.port.characterUs),
             "a probe written within 3.5 characters of the last byte received");
    Respond();
    return report.wakeUs;
  }

  // Bytes that came on the line after a probe to `address` at `settings`, before the
  // next frame, hold a frame of that address with a good checksum that is more than
  // the adapter's echo.
  bool AnsweredAs(uint8_t address, const std::string& settings) const {
    for (size_t w = 0; w < written.size(); ++w) {
      if (written[w].frame[0] != address || written[w].settings != settings) continue;
      const size_t end = w + 1 < written.size() ? written[w + 1].deliveredFrom : line.delivered.size();
      for (size_t from = written[w].deliveredFrom; from < end; ++from) {
        if (line.delivered[from].byte != address) continue;
        Bytes frame;
        bool device = false;
        for (size_t i = from; i < end; ++i) {
          frame.push_back(line.delivered[i].byte);
          device = device || line.delivered[i].origin == Tests::Fuzz::Origin::Device;
          if (device && frame.size() >= 3 && Tests::Support::CrcOk(frame)) return true;
        }
      }
    }
    return false;
  }
};

// How many exchange steps the search may take.
//
// Each pass asks the 127 addresses once each, one exchange a probe; in the window,
// an idle poll goes out on the first tick and where a pass turns to the next speed
// (the ring is empty for that one step), so at most passes * 128 + 1 exchanges.
// One exchange lasts at most (as for the check): the probe (8 characters), the
// reply's delay and a split reply's pause (under 2 timeouts each), the reply and
// an echo (40 + 8 characters), the adapter's 20 ms and 3.5 characters of quiet:
// span = 4 * timeout + 60 characters + 20 ms at the slowest speed of the plan. The
// window's tick runs an exchange in span / 50 ms + 2 ticks; the bench in 3 steps
// and 2 more for each byte that arrives (its step, and the timer it sets).
int64_t StepBound(const Setup& s, const std::vector<std::string>& plan) {
  int64_t slowest = 0;
  for (const std::string& settings : plan) slowest = std::max(slowest, CharacterUs(settings));
  const int64_t exchanges = static_cast<int64_t>(plan.size()) * 128 + 1;
  if (s.paced) return exchanges * (3 + 2 * 48) + 2;
  const int64_t span = 4 * s.replyTimeoutUs + 60 * slowest + 20'000;
  return exchanges * (span / Tests::Fuzz::kTickUs + 2) + 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  Setup s;
  s.options.settings = kSettings[in.ConsumeIntegralInRange<size_t>(0, kSettings.size() - 1)];
  s.options.allSpeeds = in.ConsumeBool();
  const std::vector<std::string> plan = Check::SearchPlan(s.options.settings, s.options.allSpeeds);
  if (in.ConsumeBool()) {
    s.address = in.ConsumeIntegralInRange<uint8_t>(1, 247);
    s.speed = plan[in.ConsumeIntegralInRange<size_t>(0, plan.size() - 1)];
    if (in.ConsumeBool()) s.speed = "1200,n,8,2";  // a speed the search never tries
    if (in.ConsumeBool()) s.repliesAs = static_cast<uint8_t>(*s.address + in.ConsumeIntegralInRange<uint8_t>(1, 255));
  }
  s.paced = in.ConsumeBool();
  s.echoes = in.ConsumeBool();
  // The bench waits 40 ms beyond the earliest reply; the window as long as its configuration says (10 ms..10 s).
  s.replyTimeoutUs = s.paced            ? int64_t{Check::kSearchReplyTimeoutMs} * 1000
                     : in.ConsumeBool() ? in.ConsumeIntegralInRange<int64_t>(10, 250) * 1000
                                        : in.ConsumeIntegralInRange<int64_t>(10, 10000) * 1000;
  s.latencyUs = in.ConsumeIntegralInRange<int64_t>(0, 16) * 1000;
  const int64_t bound = StepBound(s, plan);
  s.cancelAtStep = in.ConsumeBool() ? in.ConsumeIntegralInRange<int64_t>(1, bound) : 0;
  gRun = std::string(s.paced ? "bench" : "window") + ", " + s.options.settings +
         (s.options.allSpeeds ? ", all speeds" : "") + (s.echoes ? ", echo" : "") + ", timeout " +
         std::to_string(s.replyTimeoutUs / 1000) + " ms, controller " +
         (s.address ? std::to_string(*s.address) + " at " + s.speed : std::string("none")) + "\n";

  Bench b(s, in);
  Check::StartSearch(b.search, s.options);
  int64_t steps = 0;
  while (b.search.running) {
    Expect(++steps <= bound, "the search does not end within its bound");
    const auto wake = b.Step();
    if (steps == s.cancelAtStep) Check::CancelSearch(b.search, b.link);
    b.e.link.nowUs = Tests::Fuzz::NextStepUs(b.e.link.nowUs, wake, s.paced, b.line, s.latencyUs);
  }
  gRun += "steps: " + std::to_string(steps) + " of " + std::to_string(bound) +
          (b.search.found ? ", found " + std::to_string(b.search.found->address) + " at " + b.search.found->settings
                          : std::string(", not found")) +
          (b.search.cancelled ? ", cancelled" : "") + "\n";

  if (const auto& found = b.search.found) {
    Expect(std::find(plan.begin(), plan.end(), found->settings) != plan.end(), "found at settings outside the plan");
    Expect(found->newSettings == (found->settings != plan.front()), "new settings said otherwise than they are");
    Expect(b.AnsweredAs(found->address, found->settings),
           "found where no reply with the address asked and a good checksum came");
    Expect(b.e.port.settings == found->settings, "the port left at other settings than where it was found");
  } else {
    Expect(b.e.port.settings == plan.front(), "the port not put back to the settings the search began with");
  }
  const bool findable = s.address && !s.repliesAs && *s.address <= Check::kSearchLastAddress &&
                        std::find(plan.begin(), plan.end(), s.speed) != plan.end();
  if (findable && b.perfect && !b.search.cancelled)
    Expect(b.search.found && b.search.found->address == *s.address && b.search.found->settings == s.speed,
           "a controller that answers well is not found where it is");
  return 0;
}
