#include "match/regex_engine.h"

#include <pcre2.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "match/match_state.h"
#include "match/work_budget.h"

namespace siftkit {

namespace {

// The interpreter's recursion bound (the JIT has a stack of its own).
constexpr std::uint32_t kDepthLimit = 10'000;
// What the engine takes on the machine stack when no JIT stack is given, so
// that a search stops at the same depth either way.
constexpr std::size_t kJitStackBytes = 32 * 1024;

struct CompiledPattern {
  std::u16string pattern;
  bool ignore_case = false;
  bool in_use = false;
  pcre2_code* code = nullptr;  // null: the engine rejected the pattern
  bool jit = false;
};

constexpr std::size_t kSlots = 8;

// A filter holds a handful of terms, each tried against every entry; a few
// slots keep all of them compiled while the user types.
}  // namespace

struct RegexPatternCache {
  std::array<CompiledPattern, kSlots> slots;
  std::size_t next = 0;
  pcre2_match_data* match_data = nullptr;
  pcre2_match_context* context = nullptr;
  std::uint32_t limit = 0;  // the match limit the context holds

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
  pcre2_code* code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error, &offset, nullptr);
  // Without JIT support the interpreter runs the same pattern.
  *jit = code != nullptr && pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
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
  slot.code = Compile(pattern, ignore_case, &slot.jit);
  return slot;
}

// One search under the budget (see RegexSearch in the header), with the
// given match data and context; context_limit is the match limit the context
// holds, set anew only when a run needs another. A match's group 0 into span
// when asked; the search from start, anchored there when options hold
// PCRE2_ANCHORED.
RegexOutcome BudgetedSearch(const pcre2_code* code, bool jit, std::u16string_view text, pcre2_match_data* data,
                            pcre2_match_context* context, std::uint32_t& context_limit, RegexSpan* span = nullptr,
                            std::size_t start = 0, std::uint32_t options = 0) {
  if (code == nullptr) return RegexOutcome::rejected;
  const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  // The engine only tells whether a search stayed within its limit, so the
  // limit grows until it does; a run is paid for in full, what it used or not.
  std::uint32_t limit = kRegexFreeSteps;
  for (;;) {
    if (context_limit != limit) {
      pcre2_set_match_limit(context, limit);
      context_limit = limit;
    }
    // pcre2_match would forward to the JIT code after its own checks; with
    // invalid UTF allowed there is nothing left for it to check.
    // The JIT code of a complete match cannot anchor a search that was not
    // compiled anchored; the interpreter runs those.
    const int rc = jit && options == 0 ? pcre2_jit_match(code, subject, text.size(), start, 0, data, context)
                                       : pcre2_match(code, subject, text.size(), start, options, data, context);
    if (rc >= 0) {
      if (span != nullptr) {
        const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data);
        *span = RegexSpan{std::size_t(offsets[0]), std::size_t(offsets[1])};
      }
      return RegexOutcome::match;
    }
    switch (rc) {
      case PCRE2_ERROR_MATCHLIMIT: break;
      case PCRE2_ERROR_DEPTHLIMIT:
      case PCRE2_ERROR_HEAPLIMIT:
      case PCRE2_ERROR_JIT_STACKLIMIT: GiveUpFilter(GiveUp::regex_entry); return RegexOutcome::limit;
      default: return RegexOutcome::no_match;
    }
    if (limit >= kRegexStepLimit) {
      GiveUpFilter(GiveUp::regex_entry);
      return RegexOutcome::limit;
    }
    limit *= 4;
    // The budget is the calling thread's (work_budget.h), looked up only
    // for a run beyond the free one.
    std::uint64_t& left = CurrentFilterBudget().regex_steps_left;
    if (left < limit) {
      // Spent for good: from here on every entry gets the free run only.
      left = 0;
      GiveUpFilter(GiveUp::regex_listing);
      return RegexOutcome::limit;
    }
    left -= limit;
  }
}

}  // namespace

RegexOutcome RegexSearch(std::u16string_view pattern, bool ignore_case, std::u16string_view text, RegexSpan* span) {
  PatternCache& cache = Cache();
  if (cache.context == nullptr || cache.match_data == nullptr) return RegexOutcome::no_match;
  CompiledPattern& compiled = Lookup(cache, pattern, ignore_case);
  return BudgetedSearch(compiled.code, compiled.jit, text, cache.match_data, cache.context, cache.limit, span);
}

RegexOutcome RegexMatchAt(std::u16string_view pattern, bool ignore_case, std::u16string_view text, std::size_t at,
                          RegexSpan& span) {
  PatternCache& cache = Cache();
  if (cache.context == nullptr || cache.match_data == nullptr) return RegexOutcome::no_match;
  CompiledPattern& compiled = Lookup(cache, pattern, ignore_case);
  return BudgetedSearch(compiled.code, compiled.jit, text, cache.match_data, cache.context, cache.limit, &span, at,
                        PCRE2_ANCHORED);
}

RegexMatchBlock::~RegexMatchBlock() {
  pcre2_match_data_free(static_cast<pcre2_match_data*>(data_));
  pcre2_match_context_free(static_cast<pcre2_match_context*>(context_));
  pcre2_jit_stack_free(static_cast<pcre2_jit_stack*>(stack_));
}

bool RegexMatchBlock::Make() {
  if (data_ != nullptr) return true;
  pcre2_match_context* context = pcre2_match_context_create(nullptr);
  // Only whether there is a match counts, so one pair of offsets is enough.
  pcre2_match_data* data = context == nullptr ? nullptr : pcre2_match_data_create(1, nullptr);
  if (data == nullptr) {
    pcre2_match_context_free(context);
    return false;
  }
  pcre2_set_depth_limit(context, kDepthLimit);
  // Null without JIT support, where the interpreter needs none.
  pcre2_jit_stack* stack = pcre2_jit_stack_create(kJitStackBytes, kJitStackBytes, nullptr);
  if (stack != nullptr) pcre2_jit_stack_assign(context, nullptr, stack);
  context_ = context;
  stack_ = stack;
  data_ = data;
  limit_ = 0;
  return true;
}

CompiledRegex::~CompiledRegex() { Clear(); }

void CompiledRegex::Clear() {
  pcre2_code_free(static_cast<pcre2_code*>(code_));
  code_ = nullptr;
  jit_ = false;
}

void CompiledRegex::Compile(std::u16string_view pattern, bool ignore_case) {
  Clear();
  code_ = siftkit::Compile(pattern, ignore_case, &jit_);
}

RegexOutcome CompiledRegex::Search(std::u16string_view text, RegexMatchBlock& block) const {
  return BudgetedSearch(static_cast<const pcre2_code*>(code_), jit_, text,
                        static_cast<pcre2_match_data*>(block.data_), static_cast<pcre2_match_context*>(block.context_),
                        block.limit_);
}

}  // namespace siftkit
