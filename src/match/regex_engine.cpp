#include "match/regex_engine.h"

#include <pcre2.h>

#include <array>
#include <cstdint>
#include <string>

namespace siftkit {

namespace {

// Bounds on one search, so a pattern with catastrophic backtracking gives up
// quickly instead of hanging the file manager. Names are short; a legitimate
// pattern stays far below them.
constexpr std::uint32_t kMatchLimit = 1'000'000;
constexpr std::uint32_t kDepthLimit = 10'000;

RegexOutcome Outcome(int rc);

struct CompiledPattern {
  std::u16string pattern;
  bool ignore_case = false;
  bool in_use = false;
  pcre2_code* code = nullptr;  // null: the engine rejected the pattern
};

// A filter holds a handful of terms, each tried against every entry; a few
// slots keep all of them compiled while the user types. Calls never overlap.
struct PatternCache {
  std::array<CompiledPattern, 8> slots;
  std::size_t next = 0;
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
    pcre2_set_match_limit(cache.context, kMatchLimit);
    pcre2_set_depth_limit(cache.context, kDepthLimit);
    // Only whether there is a match counts, so one pair of offsets is enough.
    cache.match_data = pcre2_match_data_create(1, nullptr);
  }
  return cache;
}

pcre2_code* Compile(std::u16string_view pattern, bool ignore_case, bool* jit = nullptr) {
  // UTF mode folds case for every letter, not only ASCII; invalid UTF
  // matching lets a name with an unpaired surrogate be searched all the same.
  std::uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (ignore_case) options |= PCRE2_CASELESS;
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                                   &error, &offset, nullptr);
  // Without JIT support the interpreter runs the same pattern.
  const bool compiled = code != nullptr && pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
  if (jit != nullptr) *jit = compiled;
  return code;
}

const CompiledPattern& Lookup(PatternCache& cache, std::u16string_view pattern, bool ignore_case) {
  for (const CompiledPattern& slot : cache.slots)
    if (slot.in_use && slot.ignore_case == ignore_case && slot.pattern == pattern) return slot;
  CompiledPattern& slot = cache.slots[cache.next];
  cache.next = (cache.next + 1) % cache.slots.size();
  pcre2_code_free(slot.code);
  slot.pattern.assign(pattern);
  slot.ignore_case = ignore_case;
  slot.in_use = true;
  slot.code = Compile(pattern, ignore_case);
  return slot;
}

}  // namespace

RegexOutcome RegexSearch(std::u16string_view pattern, bool ignore_case, std::u16string_view text) {
  PatternCache& cache = Cache();
  if (cache.context == nullptr || cache.match_data == nullptr) return RegexOutcome::no_match;
  const CompiledPattern& compiled = Lookup(cache, pattern, ignore_case);
  if (compiled.code == nullptr) return RegexOutcome::rejected;
  return Outcome(pcre2_match(compiled.code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0,
                             cache.match_data, cache.context));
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

RegexOutcome CompiledRegex::Search(std::u16string_view text) const {
  PatternCache& cache = Cache();
  if (cache.context == nullptr || cache.match_data == nullptr) return RegexOutcome::no_match;
  auto* code = static_cast<const pcre2_code*>(code_);
  if (code == nullptr) return RegexOutcome::rejected;
  const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  // pcre2_match would forward to the JIT code after its own checks; with
  // invalid UTF allowed there is nothing left for it to check.
  return Outcome(jit_ ? pcre2_jit_match(code, subject, text.size(), 0, 0, cache.match_data, cache.context)
                      : pcre2_match(code, subject, text.size(), 0, 0, cache.match_data, cache.context));
}

namespace {

RegexOutcome Outcome(int rc) {
  if (rc >= 0) return RegexOutcome::match;
  switch (rc) {
    case PCRE2_ERROR_MATCHLIMIT:
    case PCRE2_ERROR_DEPTHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT:
    case PCRE2_ERROR_JIT_STACKLIMIT:
      return RegexOutcome::limit;
    default:
      return RegexOutcome::no_match;
  }
}

}  // namespace

}  // namespace siftkit
