#include "check/controller_search.h"

#include <algorithm>
#include <array>

#include "config/line_settings.h"
#include "exchange/controller_map.h"
#include "exchange/register_requests.h"

namespace Check {
namespace {

constexpr std::array<int32_t, 6> kCommonSpeeds{9600, 19200, 38400, 57600, 115200, 4800};
// Requests of the search in the ring at once: one on the line and the next behind
// it, so the ring never empties and no idle poll comes between two addresses.
constexpr size_t kPipeline = 2;
// Steps with nothing on the line and no outcome (a closed port) before the requests
// under way count as unanswered. A reply awaited is the exchange's to judge, within
// its reply timeout, however long that is.
constexpr int32_t kStallSteps = 40;

// The shortest reply that still proves an address: one register, the outputs (the
// window then shows the found controller's outputs, as "Прочитать" would).
std::array<uint8_t, 6> Probe() { return Modbus::ReadRegistersPositions(Modbus::Controller::kOutputs, 1); }

bool AnswersAs(const Outcome& out, uint8_t address) {
  const bool checked = out.verdict == Modbus::Verdict::Good || out.verdict == Modbus::Verdict::Exception;
  return checked && !out.reply.empty() && out.reply[0] == address;
}

void Finish(SearchState& state, SearchLink& link) {
  state.running = false;
  ForgetAll(state.own);
  state.inFlight.clear();
  if (!state.found && state.settingsChanged) {
    (void)link.port.SetSettings(state.plan.front());
    state.settingsChanged = false;
  }
}

void PublishNext(SearchState& state, SearchLink& link) {
  while (state.inFlight.size() < kPipeline && state.nextAddress <= kSearchLastAddress) {
    const auto address = static_cast<uint8_t>(state.nextAddress);
    const auto probe = Probe();
    const auto id = PublishOwn(state.own, link.exchange.txQueue, probe, address);
    if (!id) return;  // the ring is full: next step
    state.inFlight.emplace_back(*id, address);
    state.nextAddress += 1;
  }
}

}  // namespace

std::vector<std::string> SearchPlan(const std::string& settings, bool allSpeeds) {
  std::vector<std::string> plan{settings};
  const auto parsed = Module2::ParseLineSettings(settings);
  if (!allSpeeds || !parsed) return plan;
  const std::string rest = settings.substr(settings.find(','));  // ",n,8,2" as the user wrote it
  for (int32_t speed : kCommonSpeeds)
    if (speed != parsed->baud) plan.push_back(std::to_string(speed) + rest);
  return plan;
}

void StartSearch(SearchState& state, const SearchOptions& options) {
  state = SearchState{};
  state.options = options;
  state.plan = SearchPlan(options.settings, options.allSpeeds);
  state.running = true;
}

void AdvanceSearch(SearchState& state, SearchLink& link) {
  if (!state.running) return;
  bool progressed = false;
  for (auto it = state.inFlight.begin(); it != state.inFlight.end();) {
    const auto out = TakeOutcome(state.own, it->first);
    if (!out) {
      ++it;
      continue;
    }
    progressed = true;
    state.judged += 1;
    if (AnswersAs(*out, it->second)) {
      state.found = SearchFound{it->second, state.plan[state.pass], state.pass != 0};
      return Finish(state, link);
    }
    it = state.inFlight.erase(it);
  }
  const bool awaited = link.exchange.Watch.phase == Modbus::LinePhase::Awaiting;
  state.stalledSteps = progressed || awaited || state.inFlight.empty() ? 0 : state.stalledSteps + 1;
  if (state.stalledSteps > kStallSteps) {
    state.judged += static_cast<int32_t>(state.inFlight.size());
    for (const auto& [id, address] : state.inFlight) Forget(state.own, id);
    state.inFlight.clear();
    state.stalledSteps = 0;
  }
  if (state.inFlight.empty() && state.nextAddress > kSearchLastAddress) {
    if (state.pass + 1 >= state.plan.size()) return Finish(state, link);
    state.pass += 1;
    state.nextAddress = kSearchFirstAddress;
    state.judged = 0;
    state.settingsChanged = true;
    (void)link.port.SetSettings(state.plan[state.pass]);
  }
  PublishNext(state, link);
  SendPendingOnce(link.exchange.txQueue);
}

void SearchTap::ReplyJudged(const Modbus::JudgedReply& reply) {
  const std::optional<uint64_t> id = search_.own.onLine;
  own_.ReplyJudged(reply);
  if (!id || !search_.running) return;
  const auto probe =
      std::find_if(search_.inFlight.begin(), search_.inFlight.end(), [&](const auto& p) { return p.first == *id; });
  const auto request =
      std::find_if(search_.own.open.begin(), search_.own.open.end(), [&](const OwnRequest& r) { return r.id == *id; });
  if (probe != search_.inFlight.end() && request != search_.own.open.end() && request->outcome &&
      AnswersAs(*request->outcome, probe->second))
    DropBehindHead(queue_);
}

void CancelSearch(SearchState& state, SearchLink& link) {
  if (!state.running) return;
  state.cancelled = true;
  Finish(state, link);
}

std::string SearchProgressText(const SearchState& state) {
  const int32_t asked = std::clamp(kSearchFirstAddress + state.judged, kSearchFirstAddress, kSearchLastAddress);
  return "Адрес " + std::to_string(asked) + " из " + std::to_string(kSearchLastAddress);
}

std::string SearchSpeedText(const SearchState& state) {
  if (state.plan.empty()) return {};
  const std::string& settings = state.plan[std::min(state.pass, state.plan.size() - 1)];
  return settings.substr(0, settings.find(','));
}

}  // namespace Check
