#include "match/term_matcher.h"

#include <string>

#include "match/chars_equivalent.h"
#include "match/levenshtein.h"
#include "match/match_state.h"
#include "match/regex_term.h"
#include "platform/platform.h"
#include "text/unit_search.h"

namespace siftkit {

namespace {

// The term as the matcher compares it: lower-cased unless case matters.
std::u16string_view FoldedTerm(std::u16string_view term, const MatchContext& context) {
  if (context.case_sensitive) return term;
  std::u16string& folded = Match().folded_term;
  folded.assign(term);
  platform::LowerInPlace(folded.data(), folded.size());
  return folded;
}

bool SimpleSearch(std::u16string_view term, std::u16string_view text, bool anchor, const MatchContext& context) {
  const std::size_t at = FindUnits(text, term);
  if (at != std::u16string_view::npos && (!anchor || at == 0)) return true;
  return FindEquivalentSubstring(term, text, anchor, context);
}

bool InOrderSearch(std::u16string_view term, std::u16string_view text, bool anchor, const MatchContext& context) {
  const std::size_t n = term.size();
  if (n == 0) return true;
  const std::size_t m = text.size();
  if (m == 0) return false;
  if (!MayHaveEquivalents(text, context)) {
    // Plain characters only: jump from one term character to the next.
    if (anchor && text[0] != term[0]) return false;
    std::size_t j = 0;
    for (const char16_t c : term) {
      j = FindUnit(text, c, j);
      if (j == std::u16string_view::npos) return false;
      ++j;
    }
    return true;
  }
  std::size_t k = 0;
  for (std::size_t j = 0; j < m; ++j) {
    if (text[j] == term[k] || CharsEquivalent(term[k], text[j], context)) ++k;
    if (anchor && j == 0 && k == 0) return false;
    if (k == n) return true;
  }
  return false;
}

}  // namespace

bool FindEquivalentSubstring(std::u16string_view term, std::u16string_view text, bool anchor,
                             const MatchContext& context) {
  const std::size_t n = term.size();
  const std::size_t m = text.size();
  if (n > m || !MayHaveEquivalents(text, context)) return false;
  const std::size_t last_start = anchor ? 0 : m - n;
  for (std::size_t i = 0; i <= last_start; ++i) {
    bool through_equivalence = false;
    std::size_t j = 0;
    for (; j < n; ++j) {
      const char16_t a = term[j];
      const char16_t b = text[i + j];
      if (a == b) continue;
      if (!CharsEquivalent(a, b, context)) break;
      through_equivalence = true;
    }
    if (j == n && through_equivalence) return true;
  }
  return false;
}

bool MatchTerm(std::u16string_view term, std::u16string_view text, SearchMode mode, bool anchor,
               const MatchContext& context) {
  switch (mode) {
    case SearchMode::simple:
    case SearchMode::simple_match_beginning: return SimpleSearch(FoldedTerm(term, context), text, anchor, context);
    case SearchMode::regex: return RegexTermMatch(term, text, anchor, context);
    case SearchMode::levenshtein:
      return WithinLevenshteinLimit(FoldedTerm(term, context), text, anchor, Match().levenshtein_limit,
                                    LevenshteinCellsLeft(), context);
    case SearchMode::in_order: return InOrderSearch(FoldedTerm(term, context), text, anchor, context);
    default: return true;
  }
}

}  // namespace siftkit
