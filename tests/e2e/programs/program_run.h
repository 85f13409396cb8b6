#pragma once
// A program run as a user runs it: a copy in a temporary folder of its own next to
// its "тп.ini", started offscreen from another working folder.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"

namespace Tests::Programs {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A copy of a program in a temporary folder with the given configuration file,
// started offscreen with extra environment variables.
class ProgramRun {
 public:
  ProgramRun(const fs::path& program, const std::string& ini) {
    char dirTemplate[] = "/tmp/vtk_program_test.XXXXXX";
    if (mkdtemp(dirTemplate) == nullptr) return;
    dir_ = dirTemplate;
    exe_ = dir_ / program.filename();
    fs::copy_file(program, exe_);
    std::ofstream(dir_ / fs::path(u8"тп.ini"), std::ios::binary) << ini;
  }
  ~ProgramRun() {
    Stop();
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  const fs::path& Dir() const { return dir_; }
  pid_t Pid() const { return child_ ? child_->Pid() : -1; }

  // Started from elsewhere ("/"): the program finds its file by its own folder.
  void Start(std::vector<std::pair<std::string, std::string>> env) {
    Tests::Support::ChildProcess::Launch launch;
    launch.argv = {exe_.string()};
    launch.env = std::move(env);
    launch.env.emplace(launch.env.begin(), "QT_QPA_PLATFORM", "offscreen");
    launch.workDir = "/";
    child_ = std::make_unique<Tests::Support::ChildProcess>(launch);
  }

  // The exit status, or -1 when the program is still running at the deadline.
  int Wait(std::chrono::milliseconds timeout) { return child_ ? child_->Wait(timeout) : -1; }

  void Stop() { child_.reset(); }

 private:
  fs::path dir_;
  fs::path exe_;
  std::unique_ptr<Tests::Support::ChildProcess> child_;
};

inline std::string Ini(const std::string& device, const std::string& settings) {
  return "[PC config]\nCOM=1\nCOMSettings=" + settings + "\n[Ports]\nCOM1=" + device + "\n";
}

}  // namespace Tests::Programs
