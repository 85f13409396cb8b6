#include "check/controller_search.h"

namespace Check {

std::vector<std::string> SearchPlan(const std::string& settings, bool) { return {settings}; }
void StartSearch(SearchState& state, const SearchOptions& options) {
  state = SearchState{};
  state.options = options;
}
void AdvanceSearch(SearchState&, SearchLink&) {}
void CancelSearch(SearchState& state, SearchLink&) { state.running = false; }
std::string SearchProgressText(const SearchState&) { return {}; }
std::string SearchSpeedText(const SearchState&) { return {}; }

}  // namespace Check
