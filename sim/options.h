// The simulator's command line: the device, the line settings, the address, the
// reduced controller, and the line, fault and value options, each turned into the
// standard-input command of the same name.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Sim {

inline constexpr const char* kDefaultSettings = "9600,n,8,2";
inline constexpr const char* kDefaultProtocolVersion = "1.2";
inline constexpr const char* kDefaultSoftwareVersion = "2.3";

struct Options {
  std::string device;
  std::string settings = kDefaultSettings;
  uint8_t address = 1;
  bool io = false;
  std::vector<std::string> commands;  // option-given commands, run before the device opens
  std::array<int, 10> loopback{};     // --loopback 1:1,2:2 (output:input)
  int stuckOutput = 0;
  int deadInput = 0;
  bool eepromIgnoresWrites = false;
  std::optional<uint16_t> tcpPort;  // --tcp PORT: behind a gateway of its own on 127.0.0.1 (0: any port)
  bool mbap = false;                // --mbap: that gateway speaks Modbus TCP
};

// nullopt after printing the reason; 'help' set when --help was asked for.
std::optional<Options> ParseOptions(int argc, char** argv, bool& help);

// The --help text on standard output.
void PrintUsage();

}  // namespace Sim
