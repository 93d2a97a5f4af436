// The adaptor to the regular-expression engine (PCRE2, 16-bit code units).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace siftkit {

enum class RegexOutcome {
  match,
  no_match,
  rejected,  // the engine does not accept the pattern
  limit,     // the search gave up at the match or depth limit
};

// Whether the pattern occurs anywhere in the text. Compiled patterns, and
// rejections, are reused while the pattern and the case option stay the same.
//
// The engine's work is bounded per filter text (work_budget.h), so that no
// pattern can hold the file manager for long over a whole listing. A search
// first runs with kRegexFreeSteps steps of the engine, which cost nothing;
// one that needs more runs again with four times as many, up to
// kRegexStepLimit, each further run paid from the filter text's budget of
// kRegexFilterTextSteps, shared by every pattern of the text. A search that
// reaches kRegexStepLimit, or a run the budget can no longer pay, answers
// limit (no match) and gives the filter up, which is told. The free run is
// made whatever the budget holds, so an entry it settles is always answered
// right. All of it counts steps, never time, so the same entries in the same
// order get the same answers.
// span, when given, gets a match's group 0.
struct RegexSpan {
  std::size_t from = 0, to = 0;
};
RegexOutcome RegexSearch(std::u16string_view pattern, bool ignore_case, std::u16string_view text,
                         RegexSpan* span = nullptr);

// The pattern matched at text[at] and nowhere else (lookbehinds still see
// the text before it), under the same limits and budget; span: group 0.
RegexOutcome RegexMatchAt(std::u16string_view pattern, bool ignore_case, std::u16string_view text, std::size_t at,
                          RegexSpan& span);

// The few compiled patterns RegexSearch keeps, with the engine's match block
// and limits; held by MatchState, made at the first search.
struct RegexPatternCache;
struct RegexPatternCacheDeleter {
  void operator()(RegexPatternCache* cache) const;
};

inline constexpr std::uint32_t kRegexFreeSteps = 256;
// Four times what 2^16 steps may round up to: an entry of "about 2^16"
// steps is well within it, and a hopeless one costs 349,184 steps paid.
inline constexpr std::uint32_t kRegexStepLimit = std::uint32_t(1) << 18;
// 10,000 entries of 2^16 to 2^18 steps each (five runs beyond the free one,
// 349,184 steps paid) fit in the budget.
inline constexpr std::uint64_t kRegexFilterTextSteps = std::uint64_t(1) << 32;

// What the engine needs beside a compiled pattern to search with it: match
// data for one pair of offsets, a match context with the depth limit, a JIT
// stack of the engine's default size (so a search neither sets up nor probes
// one on the machine stack), and the step limit the context holds. Made once
// by its owner and reused by every search; one search at a time uses it (the
// plan's under the library lock, or one that a thread owns).
class RegexMatchBlock {
 public:
  RegexMatchBlock() = default;
  RegexMatchBlock(const RegexMatchBlock&) = delete;
  RegexMatchBlock& operator=(const RegexMatchBlock&) = delete;
  ~RegexMatchBlock();

  // Makes what is not made yet; false when the engine could not allocate it.
  bool Make();

 private:
  friend class CompiledRegex;
  void* data_ = nullptr;     // pcre2_match_data
  void* context_ = nullptr;  // pcre2_match_context
  void* stack_ = nullptr;    // pcre2_jit_stack; null without JIT support
  std::uint32_t limit_ = 0;  // the match limit the context holds
};

// One pattern compiled for a caller that keeps it as long as it needs it (the
// plan of a filter), searched with the caller's match block. Same options,
// limits, budget and outcomes as RegexSearch.
class CompiledRegex {
 public:
  CompiledRegex() = default;
  CompiledRegex(const CompiledRegex&) = delete;
  CompiledRegex& operator=(const CompiledRegex&) = delete;
  CompiledRegex(CompiledRegex&& other) noexcept : code_(other.code_), jit_(other.jit_) { other.code_ = nullptr; }
  CompiledRegex& operator=(CompiledRegex&&) = delete;
  ~CompiledRegex();

  void Compile(std::u16string_view pattern, bool ignore_case);
  void Clear();
  // block: made (RegexMatchBlock::Make).
  RegexOutcome Search(std::u16string_view text, RegexMatchBlock& block) const;

 private:
  void* code_ = nullptr;  // pcre2_code; null: rejected or not compiled
  bool jit_ = false;
};

}  // namespace siftkit
