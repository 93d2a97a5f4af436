#include "match/regex_term.h"

#include <string>

#include "match/chars_equivalent.h"
#include "match/match_state.h"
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

void RegexPattern(std::u16string_view term, bool anchor, std::u16string& pattern) {
  pattern.clear();
  if (anchor) pattern += u'^';
  pattern += term;
  pattern += u".*";
}

namespace {

// Where the term itself matched within the pattern's group 0: the pattern
// reaches to the end of the text, the term alone at the same start does not.
void AddTermUnits(std::u16string_view term, bool anchor, std::u16string_view text, const RegexSpan& whole,
                  bool ignore_case, MatchedUnits* matched) {
  std::u16string alone;
  if (anchor) alone += u'^';
  alone += term;
  RegexSpan own;
  if (RegexMatchAt(alone, ignore_case, text, whole.from, own) == RegexOutcome::match)
    AddMatched(matched, own.from, own.to);
  else
    AddMatched(matched, whole.from, whole.to);
}

}  // namespace

bool RegexTermMatch(std::u16string_view term, std::u16string_view text, bool anchor, const MatchContext& context,
                    MatchedUnits* matched) {
  if (context.unbalanced_regex_holds && RegexTermUnbalanced(term)) return true;

  std::u16string& pattern = Match().regex_pattern;
  RegexPattern(term, anchor, pattern);
  // A rejected pattern or a search stopped at a limit is no regex match.
  RegexSpan whole;
  if (RegexSearch(pattern, !context.case_sensitive, text, matched != nullptr ? &whole : nullptr) ==
      RegexOutcome::match) {
    if (matched != nullptr) AddTermUnits(term, anchor, text, whole, !context.case_sensitive, matched);
    return true;
  }

  // The term taken literally, fitting through the character equivalence;
  // folding creates or removes no character that could fit.
  if (!MayHaveEquivalents(text, context)) return false;
  std::size_t at = 0;
  if (context.case_sensitive) {
    if (!FindEquivalentSubstring(term, text, anchor, context, &at)) return false;
    AddMatched(matched, at, at + term.size());
    return true;
  }
  std::u16string &folded_term = Match().regex_folded_term, &folded_text = Match().regex_folded_text;
  folded_term.assign(term);
  folded_text.assign(text);
  platform::LowerInPlace(folded_term.data(), folded_term.size());
  platform::LowerInPlace(folded_text.data(), folded_text.size());
  if (!FindEquivalentSubstring(folded_term, folded_text, anchor, context, &at)) return false;
  AddMatched(matched, at, at + term.size());
  return true;
}

}  // namespace siftkit
