#include "app/vtk_check/paced_run.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>

#include "port/monotonic_clock.h"

namespace App {
namespace {

// How often a run looks at a port that has nothing on the line (closed, or a
// request the port would not take).
constexpr int64_t kIdleLookUs = 50'000;
// How often a stop signal and a vanished port are looked for while the line is busy.
constexpr int kWatchMs = 100;

}  // namespace

RunEnd RunPacedByLine(PacedRun& run) {
  QEventLoop loop;
  QTimer wake;
  wake.setSingleShot(true);
  wake.setTimerType(Qt::PreciseTimer);
  RunEnd end = RunEnd::Done;
  bool ended = false;
  auto finish = [&](RunEnd how) {
    end = how;
    ended = true;
    loop.quit();
  };

  auto step = [&] {
    if (ended) return;
    if (run.interrupted()) return finish(RunEnd::Interrupted);
    if (run.port.Vanished()) return finish(RunEnd::PortVanished);
    Modbus::Link& link = run.link;
    link.nowUs = Port::MonotonicMicros();
    Modbus::StepReport report = Modbus::TakeReply(link);
    const bool awaiting = link.state.Watch.phase == Modbus::LinePhase::Awaiting;
    if (!awaiting && !run.after(link.nowUs / 1000)) return finish(RunEnd::Done);
    if (!awaiting) {
      link.nowUs = Port::MonotonicMicros();
      report = Modbus::SendWhenQuiet(link);
    }
    const int64_t now = Port::MonotonicMicros();
    const int64_t at = report.wakeUs.value_or(now + kIdleLookUs);
    wake.start(static_cast<int>(std::clamp<int64_t>((at - now + 999) / 1000, 0, 60'000)));
  };

  QTimer watch;
  watch.setInterval(kWatchMs);
  QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
    if (ended) return;
    if (run.interrupted()) return finish(RunEnd::Interrupted);
    if (run.port.Vanished()) finish(RunEnd::PortVanished);
  });
  watch.start();
  QObject::connect(&wake, &QTimer::timeout, &loop, step);
  // Queued: the notice comes from inside QSerialPort's own read, which the step
  // must not re-enter.
  QObject::connect(&run.port, &Port::SerialPortService::BytesArrived, &loop, step, Qt::QueuedConnection);
  QTimer::singleShot(0, &loop, step);
  loop.exec();
  return end;
}

}  // namespace App
