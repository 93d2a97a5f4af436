// The work a filter text may ask of the regex engine and the Levenshtein
// tables over a listing, kept per thread for the thread's last few filter
// texts.
//
// A listing asks the same filter of every entry, so the work is bounded per
// filter text: each entry gets a small free share that never depends on the
// entries before it, and whatever it needs beyond that is paid from the
// text's budget (regex_engine.h and levenshtein.h say how much of what).
// When an entry needs more than one entry may take, or more than the budget
// has left, the filter is given up, and said so (TellFilterGivenUp): from
// then on an entry that needs more than its free share answers no. Until
// then every answer is the answer without any bound.
//
// The budgets of the last kKeptFilterTexts texts are kept, so a thread that
// alternates between two filters (or two panels whose calls interleave on
// one thread) spends each text's budget once instead of starting afresh at
// every change. They are per thread, so two panels on two threads each have
// their own. A thread keeps them in storage that needs no destructor, which
// would outlive an unloaded library: a mark of each text (its hash) and the
// first units of its text for the message, no string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace siftkit {

inline constexpr std::size_t kKeptFilterTexts = 8;
inline constexpr std::size_t kKeptFilterTextUnits = 120;

enum class GiveUp : std::uint8_t {
  regex_entry = 1,          // an entry needs more steps than one entry may take
  regex_listing = 2,        // the text's steps are spent
  levenshtein_entry = 4,    // an entry needs more cells than one call may take
  levenshtein_listing = 8,  // the text's cells are spent
};

struct FilterTextBudget {
  std::uint64_t hash = 0;
  std::uint64_t last_used = 0;  // 0: the slot holds no text
  std::uint64_t regex_steps_left = 0;
  std::uint64_t levenshtein_cells_left = 0;
  std::uint8_t told = 0;  // the GiveUp causes already told for this text
  std::uint16_t text_size = 0;
  bool text_cut = false;  // the text is longer than the units kept
  char16_t text[kKeptFilterTextUnits] = {};
};

// The calling thread's budget for its current filter text.
FilterTextBudget& CurrentFilterBudget();

// The calling thread filters with this text (given: as the host passed it,
// for the message): its kept budget when it is one of the thread's last
// texts, else a full one in place of the text used longest ago.
void BeginFilterTextBudget(std::u16string_view filter_text, std::u16string_view given);
// Forgets every text of the calling thread and starts a full budget.
void BeginFreshFilterBudgets();

// Tells the give-up once per text and cause; answers nothing, the caller
// answers no for the entry.
void GiveUpFilter(GiveUp why);

// The Levenshtein cells of the current MatchFileW call on this thread: what
// was granted to it and what is left (levenshtein.cpp settles them).
struct LevenshteinCall {
  std::size_t granted = 0;
  std::size_t left = 0;
};
LevenshteinCall& CurrentLevenshteinCall();
// Charges the cells the call used beyond its free ones to the current text.
void SettleLevenshteinCall();
// Settles the previous call and grants this one up to most cells: the free
// ones and what the current text's budget still has. One look-up of the
// thread's budgets for all of it.
LevenshteinCall& BeginLevenshteinCallCells(std::size_t most);

// What a new filter text's budgets hold. The tests make them smaller, so
// that spending one takes a few entries; SIFTKIT_TEST_BUDGET_SHIFT=N in the
// environment at load divides them by 2^N for tests that drive a built
// library (never more than the defaults).
struct FilterBudgetSizes {
  std::uint64_t regex_steps;
  std::uint64_t levenshtein_cells;
};
FilterBudgetSizes& FilterBudgetSizesInForce();

}  // namespace siftkit
