// The adaptor to the regular-expression engine (PCRE2, 16-bit code units).
#pragma once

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
RegexOutcome RegexSearch(std::u16string_view pattern, bool ignore_case, std::u16string_view text);

// One pattern compiled for a caller that keeps it as long as it needs it (the
// plan of a filter), searched through the JIT code directly with the shared
// match block. Same options, limits and outcomes as RegexSearch.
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
  RegexOutcome Search(std::u16string_view text) const;

 private:
  void* code_ = nullptr;  // pcre2_code; null: rejected or not compiled
  bool jit_ = false;
};

}  // namespace siftkit
