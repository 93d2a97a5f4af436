#include "match/regex_term.h"

#include <string>

#include "config/settings.h"
#include "match/term_matcher.h"
#include "platform/platform.h"

namespace siftkit {

// The pattern engine is not wired in yet; only the literal equivalence
// fallback that follows a failed pattern search runs.
int RegexTermMatch(std::u16string_view term, std::u16string_view text, int anchor) {
  if (ActiveSettings().case_sensitive != 0) return FindEquivalentSubstring(term, text, anchor);
  std::u16string t(term), x(text);
  platform::LowerInPlace(t.data(), t.size());
  platform::LowerInPlace(x.data(), x.size());
  return FindEquivalentSubstring(t, x, anchor);
}

}  // namespace siftkit
