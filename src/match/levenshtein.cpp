#include "match/levenshtein.h"

#include <algorithm>
#include <vector>

#include "match/chars_equivalent.h"

namespace siftkit {

int& LevenLimit() {
  static int limit = 1;
  return limit;
}

namespace {

inline bool Fit(char16_t term_char, char16_t text_char) {
  return term_char == text_char || CharsEquivalent(term_char, text_char) != 0;
}

}  // namespace

int LevenshteinDistance(std::u16string_view term, std::u16string_view text, int anchor) {
  const std::size_t n = term.size();
  const std::size_t m = text.size();
  if (m == 0) return int(n);
  if (n == 0) return 0;

  // One table reused across calls: (m + 1) rows by (n + 1) columns, row-major.
  // Calls never overlap, so a single buffer serves them all.
  static std::vector<int> table;
  const std::size_t width = n + 1;
  table.resize((m + 1) * width);
  auto at = [&](std::size_t r, std::size_t c) -> int& { return table[r * width + c]; };

  for (std::size_t c = 0; c <= n; ++c) at(0, c) = int(c);
  for (std::size_t r = 1; r <= m; ++r) at(r, 0) = anchor != 0 ? int(r) : 0;

  for (std::size_t c = 1; c <= n; ++c) {
    for (std::size_t r = 1; r <= m; ++r) {
      const int cost = Fit(term[c - 1], text[r - 1]) ? 0 : 1;
      int d = std::min({at(r - 1, c) + 1, at(r, c - 1) + 1, at(r - 1, c - 1) + cost});
      // The exchange of neighbours counts only from the third position on, in
      // both strings.
      if (r >= 3 && c >= 3) {
        int e = at(r - 2, c - 2) + 1;
        if (!Fit(term[c - 1], text[r - 2])) ++e;
        if (!Fit(term[c - 2], text[r - 1])) ++e;
        d = std::min(d, e);
      }
      at(r, c) = d;
    }
  }

  int best = at(1, n);
  for (std::size_t r = 2; r <= m; ++r) best = std::min(best, at(r, n));
  return best;
}

}  // namespace siftkit
