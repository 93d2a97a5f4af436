/*
 * Decides whether one term fits one text and, on request, records which units it used. MatchTerm
 * hands the work to TermHolds, which picks the search for the mode and folds the term first,
 * except for regex, which gets it as typed. The simple and in-order searches compare plain units
 * first and turn to character equivalence only where that may help. Searches append their ranges
 * to the caller's list, and NormaliseMatched later turns such a list into sorted, separate ranges.
 */
#include "match/term_matcher.h"

#include <algorithm>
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
  // The folded view points into Match().folded_term, so it holds only until the next folding
  // overwrites that buffer; the term itself is left alone.
  if (context.case_sensitive) return term;
  std::u16string& folded = Match().folded_term;
  folded.assign(term);
  platform::LowerInPlace(folded.data(), folded.size());
  return folded;
}

bool SimpleSearch(std::u16string_view term, std::u16string_view text, bool anchor, const MatchContext& context,
                  MatchedUnits* matched) {
  // The plain search goes first because FindEquivalentSubstring skips starts where every pair is
  // equal. An anchored term found only further on is not accepted here, but may still fit at the
  // start through equivalence.
  std::size_t at = FindUnits(text, term);
  if (at != std::u16string_view::npos && (!anchor || at == 0)) {
    AddMatched(matched, at, at + term.size());
    return true;
  }
  if (!FindEquivalentSubstring(term, text, anchor, context, &at)) return false;
  AddMatched(matched, at, at + term.size());
  return true;
}

bool InOrderSearch(std::u16string_view term, std::u16string_view text, bool anchor, const MatchContext& context,
                   MatchedUnits* matched) {
  const std::size_t n = term.size();
  if (n == 0) return true;
  const std::size_t m = text.size();
  if (m == 0) return false;
  if (!MayHaveEquivalents(text, context)) {
    // Plain characters only: jump from one term character to the next.
    if (anchor && text[0] != term[0]) return false;
    // Taking the earliest fit for each character leaves the most text for the rest, so no
    // backtracking is needed. When anchored, the check above makes the first hit land on 0.
    std::size_t j = 0;
    for (const char16_t c : term) {
      j = FindUnit(text, c, j);
      if (j == std::u16string_view::npos) return false;
      AddMatched(matched, j, j + 1);
      ++j;
    }
    return true;
  }
  // k counts the term characters placed so far. It stays below n inside the loop because reaching
  // n returns at once, so term[k] is in range.
  std::size_t k = 0;
  for (std::size_t j = 0; j < m; ++j) {
    if (text[j] == term[k] || CharsEquivalent(term[k], text[j], context)) {
      ++k;
      AddMatched(matched, j, j + 1);
    }
    // Anchored, the first unit of the text has to take the first term character; if it did not,
    // later ones cannot make up for it.
    if (anchor && j == 0 && k == 0) return false;
    if (k == n) return true;
  }
  return false;
}

}  // namespace

bool FindEquivalentSubstring(std::u16string_view term, std::u16string_view text, bool anchor,
                             const MatchContext& context, std::size_t* at) {
  const std::size_t n = term.size();
  const std::size_t m = text.size();
  if (n > m || !MayHaveEquivalents(text, context)) return false;
  // The length check above keeps m - n from wrapping below zero. Anchored, only start 0 is tried.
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
    // An empty term has no pair that could go through equivalence, so it is never found here.
    if (j == n && through_equivalence) {
      if (at != nullptr) *at = i;
      return true;
    }
  }
  return false;
}

namespace {

bool TermHolds(std::u16string_view term, std::u16string_view text, SearchMode mode, bool anchor,
               const MatchContext& context, MatchedUnits* matched) {
  switch (mode) {
    case SearchMode::simple:
    case SearchMode::simple_match_beginning:
      return SimpleSearch(FoldedTerm(term, context), text, anchor, context, matched);
    case SearchMode::regex: return RegexTermMatch(term, text, anchor, context, matched);
    case SearchMode::levenshtein: {
      const std::u16string_view folded = FoldedTerm(term, context);
      if (!WithinLevenshteinLimit(folded, text, anchor, Match().levenshtein_limit, LevenshteinCellsLeft(), context))
        return false;
      // The window is worked out only when the caller wants the units, since the yes or no is
      // already settled.
      if (matched != nullptr) {
        const UnitRange window = LevenshteinWindow(folded, text, anchor, context);
        AddMatched(matched, window.from, window.to);
      }
      return true;
    }
    case SearchMode::in_order: return InOrderSearch(FoldedTerm(term, context), text, anchor, context, matched);
    // The description mode ends up here as well, so it holds for whatever text is passed.
    default: return true;
  }
}

}  // namespace

bool MatchTerm(std::u16string_view term, std::u16string_view text, SearchMode mode, bool anchor,
               const MatchContext& context, MatchedUnits* matched) {
  if (matched == nullptr) return TermHolds(term, text, mode, anchor, context, nullptr);
  // A search that fails part-way (in-order characters up to a missing one)
  // leaves nothing behind.
  const std::size_t kept = matched->size();
  const bool holds = TermHolds(term, text, mode, anchor, context, matched);
  if (!holds) matched->resize(kept);
  return holds;
}

void NormaliseMatched(MatchedUnits& matched) {
  // Sorting by start lets one pass merge everything, as a range can then only touch or overlap the
  // last one kept.
  std::sort(matched.begin(), matched.end(),
            [](const UnitRange& a, const UnitRange& b) { return a.from < b.from || (a.from == b.from && a.to < b.to); });
  std::size_t out = 0;
  for (const UnitRange& r : matched) {
    // Ranges that merely touch are joined too: [0,1), [1,2), [4,5) become [0,2), [4,5). Writing
    // into the same list is sound because out never gets ahead of the range being read.
    if (out != 0 && r.from <= matched[out - 1].to) {
      matched[out - 1].to = std::max(matched[out - 1].to, r.to);
    } else {
      matched[out++] = r;
    }
  }
  matched.resize(out);
}

}  // namespace siftkit
