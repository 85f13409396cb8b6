#pragma once
// A serial line between two programs, with a speed (Linux): two pseudo-terminals
// joined by a thread of the test. Each program sets its own end's line as on a real
// port, and the wire reads both ends' speeds through their master sides; bytes sent
// while the two ends' speeds differ arrive as zero bytes, as a receiver at another
// speed reads framing errors. So a controller is found only at its own speed.
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace Tests::Checks {

class SpeedWire {
 public:
  SpeedWire();
  ~SpeedWire();
  SpeedWire(const SpeedWire&) = delete;
  SpeedWire& operator=(const SpeedWire&) = delete;

  // Empty, or why the wire could not be laid.
  const std::string& Error() const { return error_; }
  // The device paths of the two ends: the master program's and the controller's.
  const std::string& ProgramEnd() const { return programPath_; }
  const std::string& ControllerEnd() const { return controllerPath_; }
  // Bytes to the controller as from a program at its speed, once the program has
  // left the line (its port closed puts the end's line back as it was).
  void SendToController(const std::vector<uint8_t>& bytes);

 private:
  void Carry();

  std::string error_;
  int program_[2] = {-1, -1};     // master, slave (held open, so that a program's
  int controller_[2] = {-1, -1};  // closing never hangs the wire up)
  int stop_[2] = {-1, -1};
  std::string programPath_;
  std::string controllerPath_;
  std::thread thread_;
};

}  // namespace Tests::Checks
