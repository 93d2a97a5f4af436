// The adaptor to the regular-expression engine (PCRE2, 16-bit code units).
#pragma once

#include <cstdint>
#include <string>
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
// The engine's work is bounded per filter text, so that no pattern can hold
// the file manager for long over a whole listing. A search first runs with
// kRegexFreeSteps steps of the engine, which cost nothing; one that needs
// more runs again with four times as many, up to kRegexStepLimit, each
// further run paid from one budget of kRegexFilterTextSteps shared by every
// pattern of the filter text. A search that reaches kRegexStepLimit is no
// match (limit). A pattern whose next run the budget cannot pay is given up:
// it answers limit, without searching, for every entry until the next filter
// text. All of it counts steps, never time, so the same entries in the same
// order get the same answers. Budgets are per thread (filter_text_mark.h).
RegexOutcome RegexSearch(std::u16string_view pattern, bool ignore_case, std::u16string_view text);

// The calling thread filters with this text: when it is another than the
// thread's last, the budget is full again and no pattern is given up. The
// overload without a text always starts afresh.
void BeginRegexFilterText(std::u16string_view filter_text);
void BeginRegexFilterText();

// The few compiled patterns RegexSearch keeps, with the engine's match block
// and limits; held by MatchState, made at the first search.
struct RegexPatternCache;
struct RegexPatternCacheDeleter {
  void operator()(RegexPatternCache* cache) const;
};

inline constexpr std::uint32_t kRegexFreeSteps = 256;
inline constexpr std::uint32_t kRegexStepLimit = std::uint32_t(1) << 20;
inline constexpr std::uint64_t kRegexFilterTextSteps = std::uint64_t(1) << 26;

// Where a compiled pattern stands: the serial of the budget it was given up
// for, and the count of give-ups it has looked at.
struct GiveUpMark {
  std::uint64_t serial = 0;
  std::uint64_t seen = 0;
};

// One pattern compiled for a caller that keeps it as long as it needs it (the
// plan of a filter), searched through the JIT code directly with the shared
// match block. Same options, limits, budget and outcomes as RegexSearch: a
// pattern given up (here or there) answers limit in both until the next
// filter text.
class CompiledRegex {
 public:
  CompiledRegex() = default;
  CompiledRegex(const CompiledRegex&) = delete;
  CompiledRegex& operator=(const CompiledRegex&) = delete;
  CompiledRegex(CompiledRegex&& other) noexcept
      : code_(other.code_),
        jit_(other.jit_),
        ignore_case_(other.ignore_case_),
        mark_(other.mark_),
        pattern_(std::move(other.pattern_)) {
    other.code_ = nullptr;
  }
  CompiledRegex& operator=(CompiledRegex&&) = delete;
  ~CompiledRegex();

  void Compile(std::u16string_view pattern, bool ignore_case);
  void Clear();
  RegexOutcome Search(std::u16string_view text) const;

 private:
  void* code_ = nullptr;  // pcre2_code; null: rejected or not compiled
  bool jit_ = false;
  bool ignore_case_ = false;
  mutable GiveUpMark mark_;
  std::u16string pattern_;  // by which a give-up is kept
};

}  // namespace siftkit
