/*
 * Keeps account, per thread, of the regex steps and Levenshtein cells that recent filter texts may
 * still spend. BeginFilterTextBudget picks or refills a slot and makes it current; the other
 * functions work on that slot, filling slot 0 first if none is current. Levenshtein cells are
 * granted to a call up front and charged at settlement, so a call has to be settled before the
 * current text changes or the next grant is made. GiveUpFilter turns a spent limit into a message.
 */
#include "match/work_budget.h"

#include <algorithm>
#include <string>

#include "config/debug_log.h"
#include "config/given_up_notice.h"
#include "match/levenshtein.h"
#include "match/regex_engine.h"
#include "platform/platform.h"

namespace siftkit {

namespace {

// current points into slots of the same object, so a copy of this struct would still point at the
// original's slots.
struct ThreadBudgets {
  FilterTextBudget slots[kKeptFilterTexts];
  FilterTextBudget* current = nullptr;
  std::uint64_t clock = 0;
  LevenshteinCall call;
};

ThreadBudgets& Budgets() {
  thread_local ThreadBudgets budgets;
  return budgets;
}

// FNV-1a over the code units, and the length.
std::uint64_t TextHash(std::u16string_view text) {
  std::uint64_t h = 0xcbf29ce484222325ull ^ text.size();
  for (const char16_t unit : text) h = (h ^ unit) * 0x100000001b3ull;
  return h;
}

void Refill(ThreadBudgets& b, FilterTextBudget& slot, std::uint64_t hash, std::u16string_view given) {
  // Sizes are read when a slot is filled, so changing them later leaves budgets already in use as
  // they are.
  const FilterBudgetSizes& sizes = FilterBudgetSizesInForce();
  slot.hash = hash;
  slot.regex_steps_left = sizes.regex_steps;
  slot.levenshtein_cells_left = sizes.levenshtein_cells;
  slot.told = 0;
  slot.text_size = std::uint16_t(std::min(given.size(), kKeptFilterTextUnits));
  slot.text_cut = given.size() > kKeptFilterTextUnits;
  std::copy_n(given.data(), slot.text_size, slot.text);
  // The clock is raised before it is stored, so a filled slot never has last_used 0, the mark of
  // an empty one.
  slot.last_used = ++b.clock;
  b.current = &slot;
}

std::u16string Number(std::uint64_t n) {
  std::u16string out;
  // The body runs once even for 0, which gives "0" and not an empty text.
  do {
    out.insert(out.begin(), char16_t(u'0' + n % 10));
    n /= 10;
  } while (n != 0);
  return out;
}

std::u16string Why(GiveUp why) {
  const FilterBudgetSizes& sizes = FilterBudgetSizesInForce();
  // One entry needs more than it may take, or the text's budget is spent.
  auto entry = [](std::uint64_t most, std::u16string_view units) {
    return u"an entry needs more than the " + Number(most) + u" " + std::u16string(units) +
           u" one entry may take; such entries answer no";
  };
  auto spent = [](std::uint64_t budget, std::u16string_view units, std::uint64_t free) {
    return u"its " + Number(budget) + u" " + std::u16string(units) + u" are spent; entries that need more than " +
           Number(free) + u" answer no";
  };
  constexpr std::u16string_view steps = u"regular-expression steps", cells = u"Levenshtein cells";
  switch (why) {
    case GiveUp::regex_entry: return entry(kRegexStepLimit, steps);
    case GiveUp::regex_listing: return spent(sizes.regex_steps, steps, kRegexFreeSteps);
    case GiveUp::levenshtein_entry: return entry(kMaxLevenshteinCells, cells);
    case GiveUp::levenshtein_listing: return spent(sizes.levenshtein_cells, cells, kFreeLevenshteinCellsPerCall);
  }
  return {};
}

}  // namespace

FilterBudgetSizes& FilterBudgetSizesInForce() {
  // Set up once per process and handed out by reference, so a caller's change holds for every
  // thread's later refills.
  static FilterBudgetSizes sizes = [] {
    FilterBudgetSizes s{kRegexFilterTextSteps, kLevenshteinFilterTextCells};
    std::u16string shift;
    if (platform::GetEnvironment(u"SIFTKIT_TEST_BUDGET_SHIFT", shift) && shift.size() <= 2 && !shift.empty()) {
      unsigned n = 0;
      // A character that is no digit sets n to 64, and a digit after it only makes n larger, so
      // the test below turns the value down: "3x" gives 64 and "x3" gives 643. "39" is the largest
      // shift accepted.
      for (const char16_t c : shift) n = c >= u'0' && c <= u'9' ? n * 10 + unsigned(c - u'0') : 64;
      if (n < 40) {
        s.regex_steps >>= n;
        s.levenshtein_cells >>= n;
      }
    }
    return s;
  }();
  return sizes;
}

FilterTextBudget& CurrentFilterBudget() {
  ThreadBudgets& b = Budgets();
  // A thread whose first call answered before any filter text was taken in.
  if (b.current == nullptr) Refill(b, b.slots[0], 0, {});
  return *b.current;
}

void BeginFilterTextBudget(std::u16string_view filter_text, std::u16string_view given) {
  ThreadBudgets& b = Budgets();
  // Settled while the old slot is still current, so the previous call's cells are charged to the
  // text that used them.
  SettleLevenshteinCall();
  b.call = {};
  const std::uint64_t hash = TextHash(filter_text);
  FilterTextBudget* oldest = &b.slots[0];
  for (FilterTextBudget& slot : b.slots) {
    if (slot.last_used != 0 && slot.hash == hash) {
      // A text seen again keeps what it has left and the causes already told; only its age is
      // renewed.
      slot.last_used = ++b.clock;
      b.current = &slot;
      return;
    }
    // Empty slots have last_used 0 and so are taken before one that holds a text.
    if (slot.last_used < oldest->last_used) oldest = &slot;
  }
  Refill(b, *oldest, hash, given);
}

void BeginFreshFilterBudgets() {
  ThreadBudgets& b = Budgets();
  for (FilterTextBudget& slot : b.slots) slot = {};
  // The call is dropped without settling, as the slots it would be charged to have just been
  // cleared.
  b.call = {};
  Refill(b, b.slots[0], 0, {});
}

void GiveUpFilter(GiveUp why) {
  FilterTextBudget& budget = CurrentFilterBudget();
  const auto bit = std::uint8_t(why);
  // Each cause is one bit: after regex_entry (1) and regex_listing (2) told is 3, and either one
  // returns here from then on.
  if ((budget.told & bit) != 0) return;
  budget.told |= bit;
  std::u16string text(budget.text, budget.text_size);
  if (budget.text_cut) text += u"...";
  TellFilterGivenUp(FilterGivenUpMessage(text, Why(why)));
}

LevenshteinCall& CurrentLevenshteinCall() { return Budgets().call; }

namespace {
void Settle(ThreadBudgets& b) {
  LevenshteinCall& call = b.call;
  // The min keeps the subtraction from wrapping if left is ever above what was granted.
  const std::size_t used = call.granted - std::min(call.left, call.granted);
  if (used > kFreeLevenshteinCellsPerCall) {
    if (b.current == nullptr) Refill(b, b.slots[0], 0, {});
    std::uint64_t& left = b.current->levenshtein_cells_left;
    // Only the part above the free share is paid for, and the budget stops at 0. If the free share
    // were 100, a call that used 130 would cost the text 30.
    left -= std::min<std::uint64_t>(left, used - kFreeLevenshteinCellsPerCall);
  }
  // With both at zero, settling again charges nothing, so it does no harm to settle at more than
  // one place.
  call.granted = call.left = 0;
}
}  // namespace

void SettleLevenshteinCall() { Settle(Budgets()); }

LevenshteinCall& BeginLevenshteinCallCells(std::size_t most) {
  ThreadBudgets& b = Budgets();
  // The previous call has to be charged first, since the grant below depends on what the budget
  // still holds.
  Settle(b);
  if (b.current == nullptr) Refill(b, b.slots[0], 0, {});
  const std::uint64_t left = b.current->levenshtein_cells_left;
  // With the budget at 0 the call still gets its free share, if most allows it. The grant never
  // exceeds free share plus budget, so settling against the same text can always cover it.
  b.call.granted = std::size_t(std::min<std::uint64_t>(most, kFreeLevenshteinCellsPerCall + left));
  b.call.left = b.call.granted;
  return b.call;
}

}  // namespace siftkit
