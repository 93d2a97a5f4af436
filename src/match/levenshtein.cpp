#include "match/levenshtein.h"

#include <algorithm>
#include <vector>

#include "match/chars_equivalent.h"
#include "match/filter_text_mark.h"

namespace siftkit {

int& LevenLimit() {
  static int limit = 1;
  return limit;
}

namespace {

// The distance by rows of the text: every cell needs only the two rows above
// it, so three rows serve and stay in the cache. Equivalents decides whether
// a pair that differs may still fit through the character equivalence.
template <bool Equivalents>
int Distance(std::u16string_view term, std::u16string_view text, int anchor) {
  const std::size_t n = term.size();
  const std::size_t m = text.size();
  auto fit = [](char16_t term_char, char16_t text_char) {
    return term_char == text_char || (Equivalents && CharsEquivalent(term_char, text_char) != 0);
  };

  // Calls never overlap, so one buffer serves them all.
  static std::vector<int> buffer;
  buffer.resize(3 * (n + 1));
  int* before = buffer.data();       // row r - 2
  int* above = before + (n + 1);     // row r - 1
  int* row = above + (n + 1);        // row r

  for (std::size_t c = 0; c <= n; ++c) above[c] = int(c);
  int best = int(n);
  for (std::size_t r = 1; r <= m; ++r) {
    // Characters before the piece are free without the anchor.
    row[0] = anchor != 0 ? int(r) : 0;
    const char16_t x = text[r - 1];
    for (std::size_t c = 1; c <= n; ++c) {
      const int cost = fit(term[c - 1], x) ? 0 : 1;
      int d = std::min({above[c] + 1, row[c - 1] + 1, above[c - 1] + cost});
      // The exchange of neighbours counts only from the third position on, in
      // both strings.
      if (r >= 3 && c >= 3) {
        int e = before[c - 2] + 1;
        if (!fit(term[c - 1], text[r - 2])) ++e;
        if (!fit(term[c - 2], x)) ++e;
        d = std::min(d, e);
      }
      row[c] = d;
    }
    // The piece may end anywhere.
    best = r == 1 ? row[n] : std::min(best, row[n]);
    int* oldest = before;
    before = above;
    above = row;
    row = oldest;
  }
  return best;
}

}  // namespace

int LevenshteinDistance(std::u16string_view term, std::u16string_view text, int anchor) {
  if (text.empty()) return int(term.size());
  if (term.empty()) return 0;
  return MayHaveEquivalents(text) ? Distance<true>(term, text, anchor) : Distance<false>(term, text, anchor);
}

namespace {

struct LevenBudget {
  FilterTextMark filter_text;
  std::size_t granted = kMaxLevenCells;  // to the current call
  std::size_t call_left = kMaxLevenCells;
  std::size_t filter_text_left = kLevenFilterTextCells;
};

LevenBudget& Budget() {
  thread_local LevenBudget budget;
  return budget;
}

}  // namespace

std::size_t& LevenCellsLeft() { return Budget().call_left; }

void BeginLevenCall() {
  LevenBudget& b = Budget();
  const std::size_t used = b.granted - std::min(b.call_left, b.granted);
  if (used > kFreeLevenCellsPerCall) b.filter_text_left -= std::min(b.filter_text_left, used - kFreeLevenCellsPerCall);
  b.granted = std::min(kMaxLevenCells, kFreeLevenCellsPerCall + b.filter_text_left);
  b.call_left = b.granted;
}

void BeginLevenFilterText() {
  LevenBudget& b = Budget();
  b.filter_text = {};
  b.filter_text_left = kLevenFilterTextCells;
  b.granted = b.call_left = 0;
}

void BeginLevenFilterText(std::u16string_view filter_text) {
  LevenBudget& b = Budget();
  FilterTextMark mark = b.filter_text;
  if (!MarkFilterText(mark, filter_text)) return;
  BeginLevenFilterText();
  b.filter_text = mark;
}

bool WithinLevenLimit(std::u16string_view term, std::u16string_view text, int anchor, int limit,
                      std::size_t& cells_left) {
  if (term.size() > text.size() && term.size() - text.size() > std::size_t(std::max(limit, 0))) return false;
  if (!text.empty()) {
    if (term.size() > cells_left / text.size()) return false;
    cells_left -= term.size() * text.size();
  }
  return LevenshteinDistance(term, text, anchor) <= limit;
}

}  // namespace siftkit
