// Puts the library-wide state back to a freshly loaded library's.
#pragma once

#include "config/config_state.h"
#include "config/debug_log.h"
#include "match/levenshtein.h"
#include "match/match_context.h"
#include "match/regex_engine.h"
#include "match/work_budget.h"
#include "plugin/library_state.h"

namespace siftkit::testing {

inline void ResetLibrary() {
  LibraryState& state = ResetLibraryState();
  SetDefaults(state.config.settings, 0x0409);
  state.loaded = true;
  // The calling thread's budgets are not the library's state: they follow
  // the thread (match/work_budget.h).
  BeginFreshFilterBudgets();
  LevenshteinCellsLeft() = kMaxLevenshteinCells;
  SetLogLevel(0);  // also marks the settings changed
}

// What the matchers are told, from the settings and tables as the test has
// set them.
inline MatchContext Context() { return MatchContextOf(ActiveSettings(), ActiveCharReplaceTable(), ActiveDictionary()); }

}  // namespace siftkit::testing
