// What the library keeps between calls of its exports: one LibraryState owns
// all of it.
//
// The threading rule. Both exports take the library lock
// (platform::AcquireLibraryLock) before anything else and hold it to the end
// of the call (plugin/exports.cpp), so calls from several threads run one
// after the other: none of the state below, nor the code that touches it,
// needs a lock of its own, and the lock is not recursive (nothing in the
// library calls an export). The description search also takes a lock of its
// own around its cache (match/description_search.cpp); under the library lock
// it is never contended, and an entry is kept visible when it cannot be
// taken. The regex and Levenshtein budgets are the calling thread's, not the
// library's (match/work_budget.h).
//
// Created at the first call (State()), destroyed when the library is
// unloaded; tests make it anew with testing::ResetLibrary. Buffers for the
// values of one call live here too, so the matching path reuses their
// storage instead of allocating.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "config/config_state.h"
#include "content/content_host.h"
#include "match/match_state.h"
#include "platform/platform.h"
#include "plugin/filter_expression.h"
#include "plugin/match_plan.h"

namespace siftkit {

struct LibraryState {
  LibraryState();
  ~LibraryState();
  LibraryState(const LibraryState&) = delete;
  LibraryState& operator=(const LibraryState&) = delete;

  // Declared first, so they outlive the content host, which reports through
  // the log and reads the settings while it unloads.
  ConfigState config;
  MatchState match;

  // Null until the first settings load; every load makes it anew.
  std::unique_ptr<ContentHost> content_host;

  // The first settings load has run (it runs at the first call of an export,
  // never inside the loader's attach notification).
  bool loaded = false;

  // The working filter of the most recent call that reached the new-filter
  // step, and whether it holds the part separator (part_separator_char).
  std::u16string last_filter;
  bool filter_has_part_separator = false;
  // The attributes the files-and-folders step read for the current entry;
  // the content host is handed them.
  platform::PathInfo entry_attributes;
  // Counts the new filter texts, so that the same text typed again is told
  // from the one still in force.
  std::uint64_t filter_texts = 0;

  // The filter text as compiled last, shared by the entries of a listing,
  // and the plan of the filter text asked last.
  CompiledFilter compiled_filter;
  MatchPlan plan;

  // The preset cache: the name looked up most recently and its text (or the
  // text last saved under it). A settings reload leaves it alone.
  std::u16string last_preset_name;
  std::u16string preset_text;
  // The settings file as that text was read.
  platform::FileStamp preset_stamp;
  // The preset saved last, so a save repeated for every entry writes once.
  std::u16string last_saved_name;
  std::u16string last_saved_text;
  // Whether it landed, and the filter text (by filter_texts) it was made for.
  bool last_save_landed = false;
  std::uint64_t last_save_filter = 0;

  // The Escape-key query; tests replace it where the system has no key state.
  bool (*escape_pressed)() = &platform::EscapeKeyPressed;

  // Every call takes the general path, as the tests that compare it with the
  // plans of filters ask.
  bool general_path_only = false;

  // Storage reused by every call.
  std::u16string working_filter;
  std::u16string match_target;
  std::u16string plan_rewritten;
  std::u16string plan_folded;
};

namespace detail {
// Static storage rather than a heap object: State() is asked for several
// times for every entry of a listing. At unload the content host is unloaded
// as the platform allows there.
struct LibraryStorage {
  std::optional<LibraryState> state;
  ~LibraryStorage();
};
inline LibraryStorage library;
}  // namespace detail

// The one instance, made at the first use.
inline LibraryState& State() {
  if (!detail::library.state) detail::library.state.emplace();
  return *detail::library.state;
}

// Destroys the instance (unloading the content host as a settings load
// would) and makes a fresh one: a freshly loaded library's state.
LibraryState& ResetLibraryState();

// Locates the settings file and runs the first settings load unless that has
// happened already.
void EnsureLoaded();

}  // namespace siftkit
