#include "match/regex_engine.h"

#include <pcre2.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "match/filter_text_mark.h"
#include "match/match_state.h"

namespace siftkit {

namespace {

// The interpreter's recursion bound (the JIT has a stack of its own).
constexpr std::uint32_t kDepthLimit = 10'000;

struct CompiledPattern {
  std::u16string pattern;
  bool ignore_case = false;
  bool in_use = false;
  pcre2_code* code = nullptr;  // null: the engine rejected the pattern
  bool jit = false;
  GiveUpMark mark;
};

constexpr std::size_t kSlots = 8;

// One thread's budget for its current filter text. Its serial is new at
// every refill, so a pattern given up for an earlier filter text is not given
// up for this one. Trivially destructible, as a thread-local with a
// destructor would keep the library from being unloaded.
struct ThreadBudget {
  FilterTextMark filter_text;
  std::uint64_t steps_left = kRegexFilterTextSteps;
  std::uint64_t serial = 0;
};

// Unique across threads: a give-up names the one budget it was made for,
// never another thread's.
std::uint64_t NextBudgetSerial() {
  static std::atomic<std::uint64_t> serials{0};
  return ++serials;
}

ThreadBudget& Budget() {
  thread_local ThreadBudget budget{{}, kRegexFilterTextSteps, NextBudgetSerial()};
  return budget;
}

void RefillBudget(ThreadBudget& budget) {
  budget.steps_left = kRegexFilterTextSteps;
  budget.serial = NextBudgetSerial();
}

// A pattern given up for a budget, by its text and case option: kept by the
// pattern, not by its compiled code, so the cache's code and a plan's code of
// the same pattern are given up together. Each code's GiveUpMark is the quick
// test; it looks at the list only when a give-up was made since it last did.
struct GivenUpPattern {
  std::uint64_t serial = 0;
  std::u16string pattern;
  bool ignore_case = false;
};

// The most recent give-ups kept: a filter has a handful of terms, and two
// panels' filters at most a few more.
constexpr std::size_t kGivenUpKept = 16;

}  // namespace

// A filter holds a handful of terms, each tried against every entry; a few
// slots keep all of them compiled while the user types. Declared in the
// header (MatchState holds it), so outside the unnamed namespace.
struct RegexPatternCache {
  std::array<CompiledPattern, kSlots> slots;
  std::size_t next = 0;
  std::vector<GivenUpPattern> given_up;
  std::uint64_t give_ups = 0;  // counts them
  pcre2_match_data* match_data = nullptr;
  pcre2_match_context* context = nullptr;

  ~RegexPatternCache() {
    for (CompiledPattern& slot : slots) pcre2_code_free(slot.code);
    pcre2_match_data_free(match_data);
    pcre2_match_context_free(context);
  }
};

void RegexPatternCacheDeleter::operator()(RegexPatternCache* cache) const { delete cache; }

namespace {

using PatternCache = RegexPatternCache;

PatternCache& Cache() {
  std::unique_ptr<PatternCache, RegexPatternCacheDeleter>& owned = Match().regex_cache;
  if (!owned) owned.reset(new PatternCache);
  PatternCache& cache = *owned;
  if (cache.context == nullptr) {
    cache.context = pcre2_match_context_create(nullptr);
    pcre2_set_depth_limit(cache.context, kDepthLimit);
    // Only whether there is a match counts, so one pair of offsets is enough.
    cache.match_data = pcre2_match_data_create(1, nullptr);
  }
  return cache;
}

pcre2_code* Compile(std::u16string_view pattern, bool ignore_case, bool* jit) {
  // UTF mode folds case for every letter, not only ASCII; invalid UTF
  // matching lets a name with an unpaired surrogate be searched all the same.
  std::uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (ignore_case) options |= PCRE2_CASELESS;
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                                   &error, &offset, nullptr);
  // Without JIT support the interpreter runs the same pattern.
  *jit = code != nullptr && pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
  return code;
}

bool GivenUp(const PatternCache& cache, std::uint64_t serial, std::u16string_view pattern, bool ignore_case) {
  for (const GivenUpPattern& g : cache.given_up)
    if (g.serial == serial && g.ignore_case == ignore_case && g.pattern == pattern) return true;
  return false;
}

// The mark brought up to date with the give-ups made since it last looked.
void Catch(const PatternCache& cache, GiveUpMark& mark, std::u16string_view pattern, bool ignore_case) {
  mark.seen = cache.give_ups;
  const std::uint64_t serial = Budget().serial;
  if (mark.serial != serial && GivenUp(cache, serial, pattern, ignore_case)) mark.serial = serial;
}

void GiveUp(PatternCache& cache, GiveUpMark& mark, std::u16string_view pattern, bool ignore_case) {
  if (cache.given_up.size() >= kGivenUpKept) cache.given_up.erase(cache.given_up.begin());
  cache.given_up.push_back({mark.serial, std::u16string(pattern), ignore_case});
  mark.seen = ++cache.give_ups;
}

CompiledPattern& Lookup(PatternCache& cache, std::u16string_view pattern, bool ignore_case) {
  for (CompiledPattern& slot : cache.slots)
    if (slot.in_use && slot.ignore_case == ignore_case && slot.pattern == pattern) return slot;
  CompiledPattern& slot = cache.slots[cache.next];
  cache.next = (cache.next + 1) % cache.slots.size();
  pcre2_code_free(slot.code);
  slot.pattern.assign(pattern);
  slot.ignore_case = ignore_case;
  slot.in_use = true;
  slot.code = Compile(pattern, ignore_case, &slot.jit);
  return slot;
}

// What a search came to; given_up_now is limit, with the pattern to be
// noted as given up.
enum class Searched { match, no_match, rejected, limit, given_up_now };

// One search of the pattern's code under the budget (see RegexSearch in the
// header); mark.serial is set when it is given up.
Searched BudgetedSearch(PatternCache& cache, const pcre2_code* code, bool jit, GiveUpMark& mark,
                        std::u16string_view text) {
  if (code == nullptr) return Searched::rejected;
  ThreadBudget& budget = Budget();
  if (mark.serial == budget.serial) return Searched::limit;
  const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  // The engine only tells whether a search stayed within its limit, so the
  // limit grows until it does; a run is paid for in full, what it used or not.
  std::uint32_t limit = kRegexFreeSteps;
  for (;;) {
    pcre2_set_match_limit(cache.context, limit);
    // pcre2_match would forward to the JIT code after its own checks; with
    // invalid UTF allowed there is nothing left for it to check.
    const int rc = jit ? pcre2_jit_match(code, subject, text.size(), 0, 0, cache.match_data, cache.context)
                       : pcre2_match(code, subject, text.size(), 0, 0, cache.match_data, cache.context);
    if (rc >= 0) return Searched::match;
    switch (rc) {
      case PCRE2_ERROR_MATCHLIMIT:
        break;
      case PCRE2_ERROR_DEPTHLIMIT:
      case PCRE2_ERROR_HEAPLIMIT:
      case PCRE2_ERROR_JIT_STACKLIMIT:
        return Searched::limit;
      default:
        return Searched::no_match;
    }
    if (limit >= kRegexStepLimit) return Searched::limit;
    limit *= 4;
    if (budget.steps_left < limit) {
      mark.serial = budget.serial;
      return Searched::given_up_now;
    }
    budget.steps_left -= limit;
  }
}

// The outcome for the caller, noting a give-up by the pattern.
RegexOutcome Outcome(Searched searched, PatternCache& cache, GiveUpMark& mark, std::u16string_view pattern,
                     bool ignore_case) {
  switch (searched) {
    case Searched::match: return RegexOutcome::match;
    case Searched::no_match: return RegexOutcome::no_match;
    case Searched::rejected: return RegexOutcome::rejected;
    case Searched::given_up_now: GiveUp(cache, mark, pattern, ignore_case); return RegexOutcome::limit;
    default: return RegexOutcome::limit;
  }
}

}  // namespace

void BeginRegexFilterText() {
  ThreadBudget& budget = Budget();
  budget.filter_text = {};
  RefillBudget(budget);
}

void BeginRegexFilterText(std::u16string_view filter_text) {
  ThreadBudget& budget = Budget();
  FilterTextMark mark = budget.filter_text;
  if (!MarkFilterText(mark, filter_text)) return;
  RefillBudget(budget);
  budget.filter_text = mark;
}

RegexOutcome RegexSearch(std::u16string_view pattern, bool ignore_case, std::u16string_view text) {
  PatternCache& cache = Cache();
  if (cache.context == nullptr || cache.match_data == nullptr) return RegexOutcome::no_match;
  CompiledPattern& compiled = Lookup(cache, pattern, ignore_case);
  if (compiled.mark.seen != cache.give_ups) Catch(cache, compiled.mark, pattern, ignore_case);
  return Outcome(BudgetedSearch(cache, compiled.code, compiled.jit, compiled.mark, text), cache, compiled.mark, pattern,
                 ignore_case);
}

CompiledRegex::~CompiledRegex() { Clear(); }

void CompiledRegex::Clear() {
  pcre2_code_free(static_cast<pcre2_code*>(code_));
  code_ = nullptr;
  jit_ = false;
  mark_ = {};
  pattern_.clear();
}

void CompiledRegex::Compile(std::u16string_view pattern, bool ignore_case) {
  Clear();
  pattern_.assign(pattern);
  ignore_case_ = ignore_case;
  code_ = siftkit::Compile(pattern, ignore_case, &jit_);
}

RegexOutcome CompiledRegex::Search(std::u16string_view text) const {
  PatternCache& cache = Cache();
  if (cache.context == nullptr || cache.match_data == nullptr) return RegexOutcome::no_match;
  if (mark_.seen != cache.give_ups) Catch(cache, mark_, pattern_, ignore_case_);
  const Searched searched = BudgetedSearch(cache, static_cast<const pcre2_code*>(code_), jit_, mark_, text);
  if (searched == Searched::match) return RegexOutcome::match;
  return Outcome(searched, cache, mark_, pattern_, ignore_case_);
}

}  // namespace siftkit
