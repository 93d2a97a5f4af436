// What the library keeps between calls of its exports: one LibraryState owns
// all of it.
//
// The threading rule. A call whose plan is ready and needs nothing but the
// fast steps (no log record, no replacement table, no attribute read, no
// content field, no preset, no reload check due, no write pending, a simple or
// in-order search, or a lone "*") runs without the library lock on a
// read-only copy of the plan, the published plan (plugin/shared_plan.h);
// only an answer its searches settle is given there. The empty filter, which
// answers before any plan, runs without the lock too once the settings are
// loaded and no write is pending (a flag beside the published plan says so
// while none is published). Every other call, and every one the published
// plan cannot settle, takes the library lock
// (platform::AcquireLibraryLock) and holds it to the end of the call, so
// those run one after the other: none of the state below, nor the code that
// touches it, needs a lock of its own (the description cache neither), and
// the lock is not recursive (nothing in the library calls an export). At the
// end of each locked call the plan in force is published anew, kept, or
// withdrawn, so a host calling from one thread gets every answer, log line
// and write as if every call took the lock. The regex and Levenshtein
// budgets are the calling thread's, not the library's (match/work_budget.h).
//
// The published plan is freed only when no reader can hold it. Each thread
// has a reader slot of its own cache line (kReaderSlots of them, handed out
// at a thread's first call, shared beyond that); a call puts the plan it is
// about to read into its slot, then checks it is still the published one.
// The publisher, under the lock, replaces the pointer first and then frees
// each retired plan that no slot holds, keeping the others until a later
// publish. So a call writes only its own thread's line and reads the shared
// pointer; no reference count or reader count is bumped in a line all
// threads write, and at most kReaderSlots retired plans are ever kept. A
// call finding its slot taken (more threads than slots, at the same moment)
// takes the lock instead. A new plan is published once per filter text and
// settings generation, so the copy costs nothing per call.
//
// Created at the first call (Library()), destroyed when the library is
// unloaded; tests make it anew with testing::ResetLibrary. Buffers for the
// values of one call live here too, so the matching path reuses their
// storage instead of allocating.
//
// Kept outside it, each for its reason:
// - the library lock (platform/posix/lock.cpp, win32/lock.cpp): it guards the
//   making of this state, so it is there before it, initialised statically;
// - the published plan's pointer and the reader slots
//   (detail::shared_plan_slots, plugin/shared_plan.h): read by calls that
//   take no lock, before they know whether there is a state at all (the
//   plans themselves are owned here, in shared_plans);
// - the work budgets of a filter text (match/work_budget.h) and the
//   guard's jump buffer and alternate signal stack (platform/posix/guard.cpp):
//   the calling thread's;
// - the signal actions the guard saves (platform/posix/guard.cpp): a signal's
//   action belongs to the process, and what is saved is put back before the
//   guarded call returns, so nothing of it outlives a call;
// - what is worked out once from the system and never changes: the
//   lower-case table (platform/posix/text.cpp), the vector instructions the
//   CPU has (text/simd.h);
// - the settings-file layer's own (platform/posix/profile.cpp,
//   locked_file.cpp, win32/profile.cpp): pending writes, held values, the
//   late-write watches; let go of by the unload (FinishSettingsWrites) and
//   forgotten by ResetLibraryState (ResetSettingsFiles).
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
#include "plugin/shared_plan.h"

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

  // What the platform layer keeps for the library (platform/platform.h).
  platform::PlatformState platform;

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

  // The plan of the filter text asked last, with its compiled filter,
  // shared by the entries of a listing.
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

  // This copy of the code runs inside a host beside the library it loaded
  // (StandInForLibrary): that library loads the content plug-ins, starts
  // the companion program and writes the presets; this one only answers,
  // with no content fields.
  bool stand_in = false;

  // The fast steps of a call are skipped and the plan is made anew at every
  // call, as the differential test asks of the calls it compares.
  bool fast_steps_off = false;

  // The copies of the plan made for calls without the lock.
  SharedPlans shared_plans;

  // Storage reused by every call.
  std::u16string working_filter;
  std::u16string match_target;
};

namespace detail {
// Static storage rather than a heap object: Library() is asked for several
// times for every entry of a listing. At unload the content host is unloaded
// as the platform allows there.
struct LibraryStorage {
  std::optional<LibraryState> state;
  ~LibraryStorage();
};
inline LibraryStorage library;
}  // namespace detail

// The one instance, made at the first use. Each part is reached by the name
// of its layer: Library() here, Config() (config/config_state.h) and Match()
// (match/match_state.h).
inline LibraryState& Library() {
  if (!detail::library.state) detail::library.state.emplace();
  return *detail::library.state;
}

// Destroys the instance (unloading the content host as a settings load
// would) and makes a fresh one: a freshly loaded library's state.
LibraryState& ResetLibraryState();

// After an exception stopped a call: the plan, its compiled filter and the
// filter text taken in count as not made, so the next call makes them anew.
void ForgetUnfinishedCall() noexcept;

// Locates the settings file and runs the first settings load unless that has
// happened already.
void EnsureLoaded();

}  // namespace siftkit
