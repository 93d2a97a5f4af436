#include "match/term_matcher.h"

#include <string>

#include "config/settings.h"
#include "match/chars_equivalent.h"
#include "match/levenshtein.h"
#include "match/regex_term.h"
#include "match/unit_search.h"
#include "platform/platform.h"

namespace siftkit {

namespace {

// The term as the matcher compares it: lower-cased unless case matters.
// Calls hold the library lock, so one buffer serves them all without
// allocating.
std::u16string_view FoldedTerm(std::u16string_view term) {
  if (ActiveSettings().case_sensitive != 0) return term;
  static std::u16string folded;
  folded.assign(term);
  platform::LowerInPlace(folded.data(), folded.size());
  return folded;
}

bool SimpleSearch(std::u16string_view term, std::u16string_view text, bool anchor, bool equivalents) {
  const std::size_t at = FindUnits(text, term);
  if (at != std::u16string_view::npos && (!anchor || at == 0)) return true;
  return equivalents && FindEquivalentSubstring(term, text, anchor);
}

bool InOrderSearch(std::u16string_view term, std::u16string_view text, bool anchor, bool equivalents) {
  const std::size_t n = term.size();
  if (n == 0) return true;
  const std::size_t m = text.size();
  if (m == 0) return false;
  if (!equivalents) {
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
    if (text[j] == term[k] || CharsEquivalent(term[k], text[j])) ++k;
    if (anchor && j == 0 && k == 0) return false;
    if (k == n) return true;
  }
  return false;
}

}  // namespace

bool FindEquivalentSubstring(std::u16string_view term, std::u16string_view text, bool anchor) {
  const std::size_t n = term.size();
  const std::size_t m = text.size();
  if (n > m || !MayHaveEquivalents(text)) return false;
  const std::size_t last_start = anchor ? 0 : m - n;
  for (std::size_t i = 0; i <= last_start; ++i) {
    bool through_equivalence = false;
    std::size_t j = 0;
    for (; j < n; ++j) {
      const char16_t a = term[j];
      const char16_t b = text[i + j];
      if (a == b) continue;
      if (!CharsEquivalent(a, b)) break;
      through_equivalence = true;
    }
    if (j == n && through_equivalence) return true;
  }
  return false;
}

bool MatchTerm(std::u16string_view term, std::u16string_view text, SearchMode mode, bool anchor) {
  switch (mode) {
    case SearchMode::simple:
    case SearchMode::simple_match_beginning:
      return SimpleSearch(FoldedTerm(term), text, anchor, MayHaveEquivalents(text));
    case SearchMode::regex:
      return RegexTermMatch(term, text, anchor);
    case SearchMode::levenshtein:
      return WithinLevenshteinLimit(FoldedTerm(term), text, anchor, LevenshteinLimit(), LevenshteinCellsLeft());
    case SearchMode::in_order:
      return InOrderSearch(FoldedTerm(term), text, anchor, MayHaveEquivalents(text));
    default:
      return true;
  }
}

}  // namespace siftkit
