#include "app/vtk_check/stop_signals.h"

#include <array>

namespace App {
namespace {

volatile std::sig_atomic_t caught = 0;

void Note(int signal) {
  if (caught == 0) caught = signal;
}

#ifdef SIGHUP
constexpr std::array kSignals{SIGINT, SIGTERM, SIGHUP};
#else
constexpr std::array kSignals{SIGINT, SIGTERM};
#endif

}  // namespace

StopSignals::StopSignals() {
  caught = 0;
  for (const int s : kSignals) std::signal(s, Note);
}

StopSignals::~StopSignals() {
  for (const int s : kSignals) std::signal(s, SIG_DFL);
}

int StopSignals::Caught() const { return caught; }

}  // namespace App
