#pragma once
// Ctrl+C, SIGTERM and SIGHUP while a check runs: noted, never obeyed at once. A bench
// stopped that way must still switch the outputs off and write its record, as the
// window's "Остановить" does; the run polls the note.
#include <csignal>

namespace App {

class StopSignals {
 public:
  // Catches the stop signals for the life of the object; the defaults come back after.
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The first stop signal caught, 0 while none.
  int Caught() const;
  // The conventional exit code of a program ended by that signal (128 + its number).
  int ExitCode() const { return 128 + Caught(); }
};

}  // namespace App
