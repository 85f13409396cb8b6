#pragma once
// vtk_check's command line.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace App {

struct CheckArguments {
  std::string port;  // "COM3" or a device path: the first unit's
  // Several units side by side: one port each, and a serial number each or none, an
  // address each, one for all, or none. One port: these hold that unit's alone.
  std::vector<std::string> ports;
  std::vector<std::string> serials;
  std::vector<int32_t> addresses;
  int32_t unit = 0;  // this process checks unit n (1..) of several: its record's name says so
  std::string settings = "9600,n,8,2";
  int32_t address = 1;
  bool find = false;
  std::string recipe;  // file, "" for the defaults
  std::string reportDir = ".";
  std::string serial;
  std::string operatorName;
  bool io = false;
  std::optional<int32_t> replyTimeoutMs;  // overrides the recipe's
  std::string station;                    // this test station's name, "" for [Station] Name= of тп.ini
  std::string registerUri;                // the shared register, "" for [Register] Uri= of тп.ini
  bool help = false;
};

struct ParsedArguments {
  std::optional<CheckArguments> arguments;
  std::string error;  // one line, when arguments is empty
};

ParsedArguments ParseCheckArguments(const std::vector<std::string>& args);

// COM port number of "COM3" (any letter case), or none for a device path.
std::optional<int32_t> ComNumber(const std::string& port);

extern const char* const kCheckUsage;

}  // namespace App
