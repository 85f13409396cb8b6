#pragma once
// The recipe of a check: how many exchanges the link step makes and what it
// tolerates, the versions expected, and the test rig's wiring of outputs to inputs.
//
//   [Check]     Exchanges=100  MaxErrorPercent=1  ReplyTimeoutMs=100
//   [Expect]    ProtocolVersion=1.02  SoftwareVersion=3.12  (or 1,02)
//   [Loopback]  Out1=In1  (output 1 wired to input 1)
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/reply_timeout.h"

namespace Check {

// A version as the controller reports it: high byte major, low byte minor.
struct Version {
  uint8_t major = 0;
  uint8_t minor = 0;
  friend bool operator==(const Version&, const Version&) = default;
};

// "1.02": the minor number in two digits at least, as the window shows it.
std::string VersionText(Version version);

struct Wire {
  int32_t output = 1;  // 1..10
  int32_t input = 1;   // 1..6
};

struct Recipe {
  int32_t exchanges = 100;  // 1..10000
  double maxErrorPercent = 1.0;
  // How long the check waits for a reply to begin once its request has gone out,
  // in whole milliseconds, 10..10000.
  int32_t replyTimeoutMs = kDefaultReplyTimeoutMs;
  std::optional<Version> protocolVersion;
  std::optional<Version> softwareVersion;
  std::vector<Wire> loopback;  // empty: no test rig
};

struct RecipeResult {
  std::optional<Recipe> recipe;  // set when the text is good
  std::string error;             // otherwise: one line naming the line at fault, e.g. "строка 4: ..."
};

// Reads a recipe through the INI rules of the programs' own files (names without
// regard to letter case, comments with ";" or "#" at the start of a line, blanks
// around names and values ignored). An unknown section or key, a section or key
// given twice, a value that is not a number or has a comment after it, an output
// outside 1..10 or an input outside 1..6 is an error naming its line.
RecipeResult ParseRecipe(std::string_view text);

}  // namespace Check
