#include "match/regex_term.h"

#include <string>

#include "config/settings.h"
#include "match/chars_equivalent.h"
#include "match/regex_engine.h"
#include "match/term_matcher.h"
#include "platform/platform.h"

namespace siftkit {

bool RegexTermUnbalanced(std::u16string_view term) {
  int parens = 0, brackets = 0, braces = 0;
  for (std::size_t i = 0; i < term.size(); ++i) {
    if (i > 0 && term[i - 1] == u'\\') continue;
    switch (term[i]) {
      case u'(': ++parens; break;
      case u')': --parens; break;
      case u'[': ++brackets; break;
      case u']': --brackets; break;
      case u'{': ++braces; break;
      case u'}': --braces; break;
      default: break;
    }
  }
  return parens != 0 || brackets != 0 || braces != 0;
}

bool RegexTermMatch(std::u16string_view term, std::u16string_view text, bool anchor) {
  const Settings& s = ActiveSettings();
  if (s.allow_empty_result == 0 && RegexTermUnbalanced(term)) return true;

  // Calls hold the library lock, so they never overlap: the buffers keep
  // their storage from call to call.
  static std::u16string pattern;
  pattern.clear();
  if (anchor) pattern += u'^';
  pattern += term;
  pattern += u".*";
  // A rejected pattern or a search stopped at a limit is no regex match.
  if (RegexSearch(pattern, s.case_sensitive == 0, text) == RegexOutcome::match) return true;

  // The term taken literally, fitting through the character equivalence;
  // folding creates or removes no character that could fit.
  if (!MayHaveEquivalents(text)) return false;
  if (s.case_sensitive != 0) return FindEquivalentSubstring(term, text, anchor);
  static std::u16string folded_term, folded_text;
  folded_term.assign(term);
  folded_text.assign(text);
  platform::LowerInPlace(folded_term.data(), folded_term.size());
  platform::LowerInPlace(folded_text.data(), folded_text.size());
  return FindEquivalentSubstring(folded_term, folded_text, anchor);
}

}  // namespace siftkit
