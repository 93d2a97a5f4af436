// Puts the library-wide state back to a freshly loaded library's.
#pragma once

#include "config/debug_log.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "match/levenshtein.h"
#include "match/pinyin_table.h"
#include "match/regex_engine.h"
#include "plugin/library_state.h"

namespace siftkit::testing {

inline void ResetLibrary() {
  SetDefaults(ActiveSettings(), 0x0409);
  LibraryState& state = State();
  state = LibraryState{};
  state.loaded = true;
  LevenshteinLimit() = 1;
  BeginLevenshteinFilterText();
  LevenshteinCellsLeft() = kMaxLevenshteinCells;
  BeginRegexFilterText();
  ThePinyinTable().load_attempted = false;
  SettingsFile() = SettingsFileState{};
  SetLogLevel(0);  // also marks the settings changed
}

}  // namespace siftkit::testing
