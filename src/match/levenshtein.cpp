#include "match/levenshtein.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "match/chars_equivalent.h"
#include "match/filter_text_mark.h"
#include "match/match_state.h"

namespace siftkit {

namespace {

// The distance by rows of the text: every cell needs only the two rows above
// it, so three rows serve and stay in the cache. Equivalents decides whether
// a pair that differs may still fit through the character equivalence.
template <bool Equivalents>
int Distance(std::u16string_view term, std::u16string_view text, bool anchor, const MatchContext& context) {
  const std::size_t n = term.size();
  const std::size_t m = text.size();
  auto fit = [&context](char16_t term_char, char16_t text_char) {
    return term_char == text_char || (Equivalents && CharsEquivalent(term_char, text_char, context));
  };

  std::vector<int>& buffer = Match().distance_rows;
  buffer.resize(3 * (n + 1));
  int* before = buffer.data();       // row r - 2
  int* above = before + (n + 1);     // row r - 1
  int* row = above + (n + 1);        // row r

  for (std::size_t c = 0; c <= n; ++c) above[c] = int(c);
  int best = int(n);
  for (std::size_t r = 1; r <= m; ++r) {
    // Characters before the piece are free without the anchor.
    row[0] = anchor ? int(r) : 0;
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

// The same distance without equivalents, a column of the table per machine
// word: bit c of a vector holds the difference between neighbouring cells of
// term position c, and each text unit updates all of them at once (the
// bit-vector method with the exchange of neighbours added). Terms up to 64
// units; the exchange only from the third position on, as in the table.
constexpr std::size_t kWordTerm = 64;

// A filter's term is the same for a whole listing: its bits are kept.
const LevenshteinTermBits& BitsOf(std::u16string_view term) {
  LevenshteinTermBits& bits = Match().term_bits;
  if (bits.term != term) {
    bits.term.assign(term);
    std::fill(std::begin(bits.ascii), std::end(bits.ascii), 0);
    for (std::size_t c = 0; c < term.size(); ++c)
      if (term[c] < 128) bits.ascii[term[c]] |= std::uint64_t(1) << c;
  }
  return bits;
}

inline std::uint64_t Positions(const LevenshteinTermBits& bits, char16_t x) {
  if (x < 128) return bits.ascii[x];
  std::uint64_t found = 0;
  for (std::size_t c = 0; c < bits.term.size(); ++c)
    if (bits.term[c] == x) found |= std::uint64_t(1) << c;
  return found;
}

// FoldAscii: the text is ASCII and still to be lower-cased, done unit by unit
// here instead of on a copy.
template <bool FoldAscii>
int WordDistance(std::u16string_view term, std::u16string_view text, bool anchor) {
  const LevenshteinTermBits& bits = BitsOf(term);
  const std::size_t n = term.size();
  const std::uint64_t all = n == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << n) - 1;
  const std::uint64_t top = std::uint64_t(1) << (n - 1);
  const std::uint64_t from_third = ~std::uint64_t(3);
  std::uint64_t vp = all, vn = 0, d0 = 0, previous = 0;
  int score = int(n), best = int(n);
  for (std::size_t r = 0; r < text.size(); ++r) {
    char16_t x = text[r];
    if (FoldAscii && char16_t(x - u'A') < 26) x = char16_t(x + 32);
    const std::uint64_t pm = Positions(bits, x);
    const std::uint64_t exchange = r >= 2 ? (((~d0) & pm) << 1) & previous & from_third : 0;
    d0 = ((((pm & vp) + vp) ^ vp) | pm | vn | exchange) & all;
    std::uint64_t hp = vn | ~(d0 | vp);
    const std::uint64_t hn = d0 & vp;
    if (hp & top) ++score;
    if (hn & top) --score;
    best = r == 0 ? score : std::min(best, score);
    // The first column: 0 on every row without the anchor, the row number
    // with it.
    hp = (hp << 1) | (anchor ? 1 : 0);
    vp = ((hn << 1) | ~(d0 | hp)) & all;
    vn = hp & d0;
    previous = pm;
  }
  return best;
}

}  // namespace

int LevenshteinDistance(std::u16string_view term, std::u16string_view text, bool anchor, const MatchContext& context) {
  if (text.empty()) return int(term.size());
  if (term.empty()) return 0;
  if (MayHaveEquivalents(text, context)) return Distance<true>(term, text, anchor, context);
  return term.size() <= kWordTerm ? WordDistance<false>(term, text, anchor) : Distance<false>(term, text, anchor, context);
}

int LevenshteinDistanceByTable(std::u16string_view term, std::u16string_view text, bool anchor,
                                const MatchContext& context) {
  if (text.empty()) return int(term.size());
  if (term.empty()) return 0;
  return MayHaveEquivalents(text, context) ? Distance<true>(term, text, anchor, context)
                                           : Distance<false>(term, text, anchor, context);
}

namespace {

struct LevenshteinBudget {
  FilterTextMark filter_text;
  std::size_t granted = kMaxLevenshteinCells;  // to the current call
  std::size_t call_left = kMaxLevenshteinCells;
  std::size_t filter_text_left = kLevenshteinFilterTextCells;
};

LevenshteinBudget& Budget() {
  thread_local LevenshteinBudget budget;
  return budget;
}

}  // namespace

std::size_t& LevenshteinCellsLeft() { return Budget().call_left; }

void BeginLevenshteinCall() {
  LevenshteinBudget& b = Budget();
  const std::size_t used = b.granted - std::min(b.call_left, b.granted);
  if (used > kFreeLevenshteinCellsPerCall)
    b.filter_text_left -= std::min(b.filter_text_left, used - kFreeLevenshteinCellsPerCall);
  b.granted = std::min(kMaxLevenshteinCells, kFreeLevenshteinCellsPerCall + b.filter_text_left);
  b.call_left = b.granted;
}

void BeginLevenshteinFilterText() {
  LevenshteinBudget& b = Budget();
  b.filter_text = {};
  b.filter_text_left = kLevenshteinFilterTextCells;
  b.granted = b.call_left = 0;
}

void BeginLevenshteinFilterText(std::u16string_view filter_text) {
  LevenshteinBudget& b = Budget();
  FilterTextMark mark = b.filter_text;
  if (!MarkFilterText(mark, filter_text)) return;
  BeginLevenshteinFilterText();
  b.filter_text = mark;
}

bool WithinLevenshteinLimit(std::u16string_view term, std::u16string_view text, bool anchor, int limit,
                            std::size_t& cells_left, const MatchContext& context, bool fold_ascii) {
  if (term.size() > text.size() && term.size() - text.size() > std::size_t(std::max(limit, 0))) return false;
  if (!text.empty()) {
    if (term.size() > cells_left / text.size()) return false;
    cells_left -= term.size() * text.size();
  }
  if (!fold_ascii) return LevenshteinDistance(term, text, anchor, context) <= limit;
  if (text.empty() || term.empty()) return LevenshteinDistance(term, text, anchor, context) <= limit;
  if (term.size() <= kWordTerm) return WordDistance<true>(term, text, anchor) <= limit;
  std::u16string& folded = Match().levenshtein_folded_text;
  folded.assign(text);
  for (char16_t& x : folded)
    if (char16_t(x - u'A') < 26) x = char16_t(x + 32);
  return LevenshteinDistance(term, folded, anchor, context) <= limit;
}

}  // namespace siftkit
