#include "sim/event_loop.h"

#include "sim/commands.h"
#include "sim/crc16.h"
#include "sim/wire_log.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

namespace Sim {
namespace {

volatile std::sig_atomic_t stopSignal = 0;

void OnStopSignal(int) { stopSignal = 1; }

// Bytes of the frame being received, until the line falls silent.
struct FrameBuffer {
  std::array<uint8_t, 256> bytes{};  // the longest Modbus RTU frame
  size_t size = 0;
  size_t overflow = 0;       // bytes beyond the 256 kept
  Clock::time_point last{};  // when the last byte arrived (at line pace when pacing)
  std::optional<Clock::time_point> ends;

  void Add(const uint8_t* data, size_t n) {
    const size_t kept = std::min(n, bytes.size() - size);
    std::copy(data, data + kept, bytes.begin() + static_cast<std::ptrdiff_t>(size));
    size += kept;
    overflow += n - kept;
  }
  std::span<const uint8_t> View() const { return std::span(bytes).first(size); }
  void Clear() {
    size = 0;
    overflow = 0;
    ends.reset();
  }
};

// Lines arriving on standard input; an overlong line is dropped whole.
struct LineReader {
  bool open = true;
  std::string pending;
  bool skipping = false;

  template <typename Fn>
  void Feed(const char* data, size_t n, Fn&& onLine) {
    for (size_t i = 0; i < n; ++i) {
      if (data[i] == '\n') {
        if (!skipping) onLine(std::string_view(pending));
        pending.clear();
        skipping = false;
      } else if (pending.size() < 1024) {
        pending += data[i];
      } else {
        skipping = true;
      }
    }
  }
};

// A transmission going out byte by byte at line pace: byte k (from 0) is written
// when its last bit would have left the line, start + (k + 1) character times.
struct PacedSend {
  Transmission send;
  Clock::time_point start;
  size_t sent = 0;
};

class EventLoop {
 public:
  EventLoop(const SerialSetup& settings, ModbusLine& line, Responder& responder, Registers& registers, Eeprom& eeprom,
            Faults& faults, LineModel& model)
      : gap_(FrameGap(settings)),
        character_(CharacterTime(settings)),
        line_(line),
        responder_(responder),
        registers_(registers),
        eeprom_(eeprom),
        faults_(faults),
        model_(model) {
    stdin_.open = fcntl(STDIN_FILENO, F_GETFD) != -1;
  }

  // Runs until quit or a stop signal (0), or a device failure (1).
  int Run(const sigset_t& waitMask) {
    while (!quit_ && !stopSignal) {
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(line_.Fd(), &readable);
      if (stdin_.open) FD_SET(STDIN_FILENO, &readable);
      timespec timeout{};
      const bool timed = NextTimeout(timeout);
      const int rc = pselect(std::max(line_.Fd(), STDIN_FILENO) + 1, &readable, nullptr, nullptr,
                             timed ? &timeout : nullptr, &waitMask);
      if (rc == -1) {
        if (errno == EINTR) continue;
        LogText("ERR", std::string("select: ") + std::strerror(errno));
        return 1;
      }
      if (rc > 0 && FD_ISSET(line_.Fd(), &readable) && !ReadDevice()) return 1;
      if (rc > 0 && stdin_.open && FD_ISSET(STDIN_FILENO, &readable)) ReadStdin();
      const auto now = Clock::now();
      if (frame_.ends && now >= *frame_.ends) FinishFrame(now);
      SendDue(now);
      SendStream(now);
    }
    return 0;
  }

 private:
  // Time until the frame in progress ends or the next transmission is due; false: wait for input only.
  bool NextTimeout(timespec& out) const {
    std::optional<Clock::time_point> next = frame_.ends;
    // A paced transmission holds the line: the next one waits for it, not for its own due time.
    if (!outbox_.empty() && !paced_ && (!next || outbox_.front().due < *next)) next = outbox_.front().due;
    if (paced_ && (!next || NextPacedByte() < *next)) next = NextPacedByte();
    if (faults_.StreamRate() > 0 && (!next || streamDue_ < *next)) next = streamDue_;
    if (!next) return false;
    const auto wait = std::max(Clock::duration::zero(), *next - Clock::now());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    out.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    out.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    return true;
  }

  bool ReadDevice() {
    uint8_t chunk[512];
    while (true) {
      const ssize_t n = ::read(line_.Fd(), chunk, sizeof chunk);
      if (n > 0) {
        const auto at = Clock::now();
        if (model_.echo) Echo(std::span(chunk, static_cast<size_t>(n)));
        if (model_.pace)
          HearPaced(chunk, static_cast<size_t>(n), at);
        else
          Hear(chunk, static_cast<size_t>(n), at);
        continue;
      }
      if (n == -1 && errno == EINTR) continue;
      if (n == -1 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      // End of file or an error such as EIO: the other end of the line is gone.
      LogText("ERR", std::string("device closed: ") + (n == 0 ? "end of file" : std::strerror(errno)));
      return false;
    }
  }

  void Hear(const uint8_t* data, size_t n, Clock::time_point at) {
    NoteEarly(at);
    frame_.Add(data, n);
    frame_.last = at;
    frame_.ends = at + gap_;
  }

  // The bytes arrived at once on the pseudo-terminal; on the line each takes a
  // character time after the one before (or after its real arrival, if later).
  void HearPaced(const uint8_t* data, size_t n, Clock::time_point at) {
    // A frame whose silence has already passed ends before these bytes begin.
    if (frame_.ends && at >= *frame_.ends) FinishFrame(at);
    NoteEarly(std::max(at, heardUntil_));
    // Half duplex: talking over a reply that is due or going out garbles it.
    if (!model_.fourWire && (paced_ || !outbox_.empty())) Collide();
    heardUntil_ = std::max(at, heardUntil_) + static_cast<std::ptrdiff_t>(n) * character_;
    frame_.Add(data, n);
    frame_.last = heardUntil_;
    frame_.ends = heardUntil_ + gap_;
  }

  // A request must leave the line 3.5 characters of silence after a reply before
  // it begins: one that comes sooner is logged (the master's fault, not judged here).
  void NoteEarly(Clock::time_point begins) {
    if (frame_.size > 0 || !replyEnd_) return;
    const auto after = begins - *replyEnd_;
    replyEnd_.reset();
    if (after >= gap_) return;
    const auto us = [](Clock::duration d) {
      return std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
    };
    LogText("EARLY",
            "request began " + us(after) + " us after the reply's end, within the frame gap (" + us(gap_) + " us)");
  }

  // The adapter's echo: what the master sent, straight back, not paced.
  void Echo(std::span<const uint8_t> bytes) {
    if (!line_.Write(bytes)) {
      LogText("ERR", std::string("write failed: ") + std::strerror(errno));
      return;
    }
    LogBytes("ECHO", bytes);
  }

  // The reply stops where the master's bytes met it; nothing of it still to come is sent.
  // What went out of a transmission under way is logged under its own tag.
  void Collide() {
    size_t unsent = 0;
    const auto count = [&unsent](const Transmission& t, const auto& self) -> void {
      unsent += t.bytes.size();
      for (const Transmission& next : t.then) self(next, self);
    };
    if (paced_) {
      const size_t sent = paced_->sent;
      if (sent > 0) LogBytes(paced_->send.tag, std::span(paced_->send.bytes).first(sent));
      count(paced_->send, count);
      unsent -= sent;
      paced_.reset();
    }
    for (const Transmission& t : outbox_) count(t, count);
    outbox_.clear();
    ++collisions_;
    const std::string text = "request received while answering: " + std::to_string(unsent) +
                             " bytes not sent (collision " + std::to_string(collisions_) + ")";
    LogText("COLLISION", text);
    std::fprintf(stderr, "vtk_sim: collision: %s\n", text.c_str());
  }

  void ReadStdin() {
    char chunk[1024];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n > 0) {
      stdin_.Feed(chunk, static_cast<size_t>(n), [this](std::string_view line) { Command(line); });
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      stdin_.open = false;  // end of commands; the simulator goes on serving the line
    }
  }

  void Command(std::string_view line) {
    const CommandOutcome outcome = RunCommand(line, registers_, eeprom_, faults_, model_);
    if (!outcome.ok)
      LogText("ERR", outcome.text);
    else if (!outcome.text.empty())
      LogText("CMD", outcome.text);
    quit_ = quit_ || outcome.quit;
  }

  void FinishFrame(Clock::time_point now) {
    const auto frame = frame_.View();
    if (frame_.overflow > 0 || frame.size() < 4 || !CrcMatches(frame)) {
      LogBytes("BAD", frame, frame_.overflow);  // a real slave ignores it
      frame_.Clear();
      return;
    }
    LogBytes("RX", frame, 0, now);  // the frame's end, when the controller knows it whole
    const auto reply = responder_.Answer(frame);
    // The reply starts a turnaround after the request's last byte, never before its end.
    auto start = std::max(now, frame_.last + std::chrono::milliseconds(model_.turnaroundMs));
    frame_.Clear();
    if (!reply) return;
    if (faults_.TakeLate()) {
      start = std::max(now, frame_.last + std::chrono::milliseconds(faults_.lateMs));
      LogText("LATE", "reply starts " + std::to_string(faults_.lateMs) + " ms after the request");
    }
    Faults::Plan plan = faults_.Shape(*reply, start);
    if (plan.mixed) LogText("MIX", plan.mixed);
    if (plan.dropped) {
      LogBytes("DROP", plan.reply);
      return;
    }
    for (auto& send : plan.sends) Schedule(std::move(send));
  }

  void Schedule(Transmission send) {
    const auto at = std::upper_bound(outbox_.begin(), outbox_.end(), send.due,
                                     [](Clock::time_point due, const Transmission& t) { return due < t.due; });
    outbox_.insert(at, std::move(send));
  }

  void SendDue(Clock::time_point now) {
    SendPaced(now);
    if (model_.pace) return;
    while (!outbox_.empty() && outbox_.front().due <= now) {
      const Transmission t = std::move(outbox_.front());
      outbox_.erase(outbox_.begin());
      if (!line_.Write(t.bytes)) {
        LogText("ERR", std::string("write failed: ") + std::strerror(errno));
        continue;
      }
      Sent(t);
    }
  }

  // Logged at the time a chained write counts from: never earlier than the
  // write itself, so a logged gap is never longer than the real one.
  void Sent(const Transmission& t, std::optional<Clock::time_point> lastByte = std::nullopt) {
    const auto written = Clock::now();
    LogBytes(t.tag, t.bytes, 0, written);
    if (t.tag != std::string_view("NOISE")) replyEnd_ = lastByte.value_or(written);
    for (Transmission next : t.then) {
      next.due = written + t.gap;
      Schedule(std::move(next));
    }
  }

  Clock::time_point NextPacedByte() const {
    return paced_->start + static_cast<std::ptrdiff_t>(paced_->sent + 1) * character_;
  }

  // One transmission on the line at a time, each byte at its time, counted from
  // the transmission's start so that a late wake-up does not push the rest back.
  // With pacing turned off meanwhile, the rest goes at once.
  void SendPaced(Clock::time_point now) {
    while (true) {
      if (!paced_) {
        if (!model_.pace || outbox_.empty() || outbox_.front().due > now) return;
        const Clock::time_point start = std::max(outbox_.front().due, sentUntil_);
        paced_ = PacedSend{std::move(outbox_.front()), start};
        outbox_.erase(outbox_.begin());
      }
      PacedSend& p = *paced_;
      // The bytes whose last bit has left by now (all of them without pacing).
      size_t due = p.send.bytes.size();
      if (model_.pace) due = now < p.start ? 0 : std::min(due, static_cast<size_t>((now - p.start) / character_));
      if (due > p.sent) {
        if (!line_.Write(std::span(p.send.bytes).subspan(p.sent, due - p.sent))) {
          LogText("ERR", std::string("write failed: ") + std::strerror(errno));
          paced_.reset();
          continue;
        }
        p.sent = due;
      }
      if (p.sent < p.send.bytes.size()) return;
      sentUntil_ = p.start + static_cast<std::ptrdiff_t>(p.sent) * character_;
      const Transmission done = std::move(p.send);
      paced_.reset();
      Sent(done, sentUntil_);
    }
  }

  // The noise stream, every 10 ms a chunk of a hundredth of its rate. Not logged
  // (it would drown the log); a chunk the line cannot take now is dropped.
  void SendStream(Clock::time_point now) {
    const unsigned rate = faults_.StreamRate();
    if (rate == 0 || now < streamDue_) return;
    const auto chunk = faults_.StreamChunk(std::max(1U, rate / 100));
    (void)line_.Write(chunk);
    streamDue_ = now + std::chrono::milliseconds(10);
  }

  const Clock::duration gap_;
  const Clock::duration character_;
  ModbusLine& line_;
  Responder& responder_;
  Registers& registers_;
  Eeprom& eeprom_;
  Faults& faults_;
  LineModel& model_;
  FrameBuffer frame_;
  LineReader stdin_;
  std::vector<Transmission> outbox_;           // sorted by due time
  std::optional<PacedSend> paced_;             // the transmission on the line, with pacing
  Clock::time_point sentUntil_{};              // the paced line is ours until then
  Clock::time_point heardUntil_{};             // the master's paced bytes arrive until then
  std::optional<Clock::time_point> replyEnd_;  // the last reply's last byte, until the next request begins
  unsigned collisions_ = 0;
  Clock::time_point streamDue_{};
  bool quit_ = false;
};

}  // namespace

sigset_t BlockStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);  // a closed log reader must not kill the line
  std::signal(SIGTTIN, SIG_IGN);  // started with '&' from a terminal: reading stdin fails, the line goes on
  sigset_t stops, waitMask;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigprocmask(SIG_BLOCK, &stops, &waitMask);
  sigdelset(&waitMask, SIGINT);
  sigdelset(&waitMask, SIGTERM);
  return waitMask;
}

int RunEventLoop(const SerialSetup& settings, ModbusLine& line, Responder& responder, Registers& registers,
                 Eeprom& eeprom, Faults& faults, LineModel& model, const sigset_t& waitMask) {
  EventLoop loop(settings, line, responder, registers, eeprom, faults, model);
  return loop.Run(waitMask);
}

}  // namespace Sim
