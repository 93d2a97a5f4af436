#include "match/regex_engine.h"

#include <pcre2.h>

#include <array>
#include <cstdint>
#include <string>

#include "match/filter_text_mark.h"

namespace siftkit {

namespace {

// The interpreter's recursion bound (the JIT has a stack of its own).
constexpr std::uint32_t kDepthLimit = 10'000;

struct CompiledPattern {
  std::u16string pattern;
  bool ignore_case = false;
  bool in_use = false;
  pcre2_code* code = nullptr;  // null: the engine rejected the pattern
  // Tells this compilation from earlier ones of the slot.
  std::uint64_t serial = 0;
};

constexpr std::size_t kSlots = 8;

// One thread's budget for its current filter text, and the compilations it
// has given up (by serial, so a slot compiled anew is not given up).
struct ThreadBudget {
  FilterTextMark filter_text;
  std::uint64_t steps_left = kRegexFilterTextSteps;
  std::uint64_t given_up[kSlots] = {};
};

ThreadBudget& Budget() {
  thread_local ThreadBudget budget;
  return budget;
}

// A filter holds a handful of terms, each tried against every entry; a few
// slots keep all of them compiled while the user types. Calls never overlap.
struct PatternCache {
  std::array<CompiledPattern, kSlots> slots;
  std::size_t next = 0;
  std::uint64_t compilations = 0;
  pcre2_match_data* match_data = nullptr;
  pcre2_match_context* context = nullptr;

  ~PatternCache() {
    for (CompiledPattern& slot : slots) pcre2_code_free(slot.code);
    pcre2_match_data_free(match_data);
    pcre2_match_context_free(context);
  }
};

PatternCache& Cache() {
  static PatternCache cache;
  if (cache.context == nullptr) {
    cache.context = pcre2_match_context_create(nullptr);
    pcre2_set_depth_limit(cache.context, kDepthLimit);
    // Only whether there is a match counts, so one pair of offsets is enough.
    cache.match_data = pcre2_match_data_create(1, nullptr);
  }
  return cache;
}

pcre2_code* Compile(std::u16string_view pattern, bool ignore_case) {
  // UTF mode folds case for every letter, not only ASCII; invalid UTF
  // matching lets a name with an unpaired surrogate be searched all the same.
  std::uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (ignore_case) options |= PCRE2_CASELESS;
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                                   &error, &offset, nullptr);
  // Without JIT support the interpreter runs the same pattern.
  if (code != nullptr) pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  return code;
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
  slot.code = Compile(pattern, ignore_case);
  slot.serial = ++cache.compilations;
  return slot;
}

}  // namespace

void BeginRegexFilterText() { Budget() = ThreadBudget{}; }

void BeginRegexFilterText(std::u16string_view filter_text) {
  ThreadBudget& budget = Budget();
  FilterTextMark mark = budget.filter_text;
  if (!MarkFilterText(mark, filter_text)) return;
  budget = ThreadBudget{};
  budget.filter_text = mark;
}

RegexOutcome RegexSearch(std::u16string_view pattern, bool ignore_case, std::u16string_view text) {
  PatternCache& cache = Cache();
  if (cache.context == nullptr || cache.match_data == nullptr) return RegexOutcome::no_match;
  CompiledPattern& compiled = Lookup(cache, pattern, ignore_case);
  if (compiled.code == nullptr) return RegexOutcome::rejected;
  ThreadBudget& budget = Budget();
  std::uint64_t& given_up = budget.given_up[std::size_t(&compiled - cache.slots.data())];
  if (given_up == compiled.serial) return RegexOutcome::limit;
  // The engine only tells whether a search stayed within its limit, so the
  // limit grows until it does; a run is paid for in full, what it used or not.
  std::uint32_t limit = kRegexFreeSteps;
  for (;;) {
    pcre2_set_match_limit(cache.context, limit);
    const int rc = pcre2_match(compiled.code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0,
                               cache.match_data, cache.context);
    if (rc >= 0) return RegexOutcome::match;
    switch (rc) {
      case PCRE2_ERROR_MATCHLIMIT:
        break;
      case PCRE2_ERROR_DEPTHLIMIT:
      case PCRE2_ERROR_HEAPLIMIT:
      case PCRE2_ERROR_JIT_STACKLIMIT:
        return RegexOutcome::limit;
      default:
        return RegexOutcome::no_match;
    }
    if (limit >= kRegexStepLimit) return RegexOutcome::limit;
    limit *= 4;
    if (budget.steps_left < limit) {
      given_up = compiled.serial;
      return RegexOutcome::limit;
    }
    budget.steps_left -= limit;
  }
}

}  // namespace siftkit
