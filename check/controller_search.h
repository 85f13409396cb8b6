#pragma once
// "Поиск контроллера": asks addresses 1..127 in turn, at the current line settings
// and, on request, at the common speeds with the current parity and bits. A
// controller is found only by a reply with a good checksum that carries the address
// asked. One request per exchange step, nothing else between them, so 127 addresses
// take 127 steps. The search writes no configuration; it leaves the port at the
// settings where the controller answered, or restores the settings it began with.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "check/own_requests.h"
#include "exchange/Modbus_lib.h"
#include "exchange/serial_port.h"

namespace Check {

inline constexpr int32_t kSearchFirstAddress = 1;
inline constexpr int32_t kSearchLastAddress = 127;

struct SearchOptions {
  std::string settings;    // the current line settings, e.g. "9600,n,8,2"
  bool allSpeeds = false;  // then 9600, 19200, 38400, 57600, 115200, 4800 as well
};

struct SearchFound {
  uint8_t address = 1;
  std::string settings;      // where it answered
  bool newSettings = false;  // not the settings the search began with: offer to store them
};

struct SearchLink {
  Modbus::ExchangeState& exchange;
  Modbus::SerialPort& port;
};

struct SearchState {
  bool running = false;
  bool cancelled = false;
  SearchOptions options;
  std::vector<std::string> plan;                       // line settings to try, the current ones first
  size_t pass = 0;                                     // index into plan
  int32_t nextAddress = kSearchFirstAddress;           // next to publish in this pass
  int32_t judged = 0;                                  // addresses answered or not in this pass
  std::vector<std::pair<uint64_t, uint8_t>> inFlight;  // our requests and the address each asks
  bool settingsChanged = false;                        // the port runs at another plan entry than the first
  int32_t stalledSteps = 0;                            // steps without an outcome while requests were under way
  std::optional<SearchFound> found;
  OwnRequests own;
};

// The settings to try: the current ones, then (allSpeeds) each common speed not
// already tried with the current parity, data and stop bits. Unreadable current
// settings give only themselves.
std::vector<std::string> SearchPlan(const std::string& settings, bool allSpeeds);

void StartSearch(SearchState& state, const SearchOptions& options);

// One tick, after the exchange step. Ends the search on a find or after the last
// address of the last pass.
void AdvanceSearch(SearchState& state, SearchLink& link);

// Ends the search at once and puts the port back to the settings it began with.
void CancelSearch(SearchState& state, SearchLink& link);

// "Адрес 37 из 127": the address asked last in this pass.
std::string SearchProgressText(const SearchState& state);

// The speed of the pass under way, e.g. "19200".
std::string SearchSpeedText(const SearchState& state);

// The search's traffic tap: fills its requests' outcomes, and at the reply that finds
// the controller takes the probes queued behind it back out of the ring, so that the
// exchange step does not send one more right after that reply.
class SearchTap final : public Modbus::TrafficTap {
 public:
  SearchTap(SearchState& search, Modbus::TxQueue& queue, std::function<int64_t()> clockUs)
      : search_(search), queue_(queue), own_(search.own, std::move(clockUs)) {}
  void ReplyJudged(const Modbus::JudgedReply& reply) override;
  void RequestSent(const Modbus::SentRequest& request) override { own_.RequestSent(request); }

 private:
  SearchState& search_;
  Modbus::TxQueue& queue_;
  OwnRequestsTap own_;
};

}  // namespace Check
