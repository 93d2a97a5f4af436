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

}  // namespace siftkit
