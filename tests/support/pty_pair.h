#pragma once
// Two pseudo-terminals linked by socat (POSIX), reached through two links in a
// folder: what one end writes, the other reads. The pair can vanish and come back
// at the same paths, as an adapter unplugged and plugged in again, or be killed
// and leave its links behind.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "tests/support/child_process.h"

namespace Tests::Support {

class PtyPair {
 public:
  // Links in a fresh temporary folder, removed at the end.
  PtyPair() {
    std::string dirTemplate = (std::filesystem::temp_directory_path() / "vtk_pty.XXXXXX").string();
    if (::mkdtemp(dirTemplate.data()) == nullptr) return;
    dir_ = dirTemplate;
    ownsDir_ = true;
    Plug();
  }
  // Links in a folder of the caller's, which stays.
  explicit PtyPair(const std::filesystem::path& dir) : dir_(dir) { Plug(); }
  ~PtyPair() {
    Unplug();
    std::error_code ec;
    if (ownsDir_) std::filesystem::remove_all(dir_, ec);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  // The simulator's (or first program's) end and the master's (second) end.
  std::string Sim() const { return (dir_ / "sim").string(); }
  std::string Master() const { return (dir_ / "master").string(); }
  // True while socat runs and both links exist.
  bool Ok() const { return ok_; }
  pid_t SocatPid() const { return socat_ ? socat_->Pid() : -1; }

  // Starts socat and waits for both links (a generous deadline, for a loaded machine).
  bool Plug() {
    if (dir_.empty()) return false;
    Unplug();
    ChildProcess::Launch socat;
    socat.argv = {"socat", "pty,raw,echo=0,link=" + Sim(), "pty,raw,echo=0,link=" + Master()};
    socat_ = std::make_unique<ChildProcess>(socat);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (std::filesystem::exists(Sim()) && std::filesystem::exists(Master())) return ok_ = true;
      if (socat_->Wait(std::chrono::milliseconds(0)) != -1) break;  // socat gave up
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ok_ = false;
  }

  // Kills socat outright, as a killed program is: both terminals are gone and
  // their numbers free for whoever asks next, but the links stay, dangling.
  void Kill() {
    if (socat_) {
      socat_->Signal(SIGKILL);
      socat_->Wait(std::chrono::seconds(30));
    }
    socat_.reset();
    ok_ = false;
  }

  // Ends socat: both terminals and their links are gone.
  void Unplug() {
    socat_.reset();
    ok_ = false;
    std::error_code ec;
    if (dir_.empty()) return;
    std::filesystem::remove(Sim(), ec);
    std::filesystem::remove(Master(), ec);
  }

 private:
  std::filesystem::path dir_;
  bool ownsDir_ = false;
  std::unique_ptr<ChildProcess> socat_;
  bool ok_ = false;
};

}  // namespace Tests::Support
