#include "match/levenshtein.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "match/chars_equivalent.h"
#include "match/match_state.h"
#include "match/work_budget.h"

namespace siftkit {

namespace {

// The distance by rows of the text: every cell needs only the two rows above
// it, so three rows serve and stay in the cache. Equivalents decides whether
// a pair that differs may still fit through the character equivalence.
// With Window each cell also carries where its piece of the text starts,
// taken from the cell it came from (on a tie the earlier start, so the piece
// covers the text characters the edits changed rather than leaving them
// out), and window gets the best piece: the first end where the distance is
// smallest.
template <bool Equivalents, bool Window = false>
int Distance(std::u16string_view term, std::u16string_view text, bool anchor, const MatchContext& context,
             UnitRange* window = nullptr) {
  const std::size_t n = term.size();
  const std::size_t m = text.size();
  auto fit = [&context](char16_t term_char, char16_t text_char) {
    return term_char == text_char || (Equivalents && CharsEquivalent(term_char, text_char, context));
  };

  std::vector<int>& buffer = Match().distance_rows;
  buffer.resize(3 * (n + 1));
  int* before = buffer.data();    // row r - 2
  int* above = before + (n + 1);  // row r - 1
  int* row = above + (n + 1);     // row r
  // The starts, row by row as the distances (Window only).
  std::vector<std::size_t> start_buffer(Window ? 3 * (n + 1) : 0);
  std::size_t* start_before = start_buffer.data();
  std::size_t* start_above = start_before + (Window ? n + 1 : 0);
  std::size_t* start_row = start_above + (Window ? n + 1 : 0);
  // Take the start of the cell a distance d came from, keeping the earlier
  // one on a tie.
  auto from = [&](int& d, std::size_t& start, int candidate, std::size_t candidate_start) {
    if (candidate < d || (Window && candidate == d && candidate_start < start)) {
      d = candidate;
      if constexpr (Window) start = candidate_start;
    }
  };

  for (std::size_t c = 0; c <= n; ++c) above[c] = int(c);
  if constexpr (Window) std::fill(start_above, start_above + n + 1, std::size_t(0));
  int best = int(n);
  std::size_t best_start = 0, best_end = 0;
  for (std::size_t r = 1; r <= m; ++r) {
    // Characters before the piece are free without the anchor.
    row[0] = anchor ? int(r) : 0;
    if constexpr (Window) start_row[0] = anchor ? 0 : r;
    const char16_t x = text[r - 1];
    for (std::size_t c = 1; c <= n; ++c) {
      const int cost = fit(term[c - 1], x) ? 0 : 1;
      int d = above[c - 1] + cost;
      std::size_t start = Window ? start_above[c - 1] : 0;
      from(d, start, above[c] + 1, Window ? start_above[c] : 0);
      from(d, start, row[c - 1] + 1, Window ? start_row[c - 1] : 0);
      // The exchange of neighbours counts only from the third position on, in
      // both strings.
      if (r >= 3 && c >= 3) {
        int e = before[c - 2] + 1;
        if (!fit(term[c - 1], text[r - 2])) ++e;
        if (!fit(term[c - 2], x)) ++e;
        from(d, start, e, Window ? start_before[c - 2] : 0);
      }
      row[c] = d;
      if constexpr (Window) start_row[c] = start;
    }
    // The piece may end anywhere.
    if (r == 1 || row[n] < best) {
      best = row[n];
      if constexpr (Window) {
        best_start = start_row[n];
        best_end = r;
      }
    }
    int* oldest = before;
    before = above;
    above = row;
    row = oldest;
    if constexpr (Window) {
      std::size_t* oldest_start = start_before;
      start_before = start_above;
      start_above = start_row;
      start_row = oldest_start;
    }
  }
  if constexpr (Window) *window = UnitRange{best_start, std::max(best_start, best_end)};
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

// Longer terms, a column of the table per run of machine words: the same
// steps block by block, bit 63 of each block carried into bit 0 of the next
// (the sum, both shifts of the horizontal differences and the exchange).
const std::vector<std::uint64_t>& BlockBitsOf(std::u16string_view term, std::size_t blocks) {
  LevenshteinTermBits& bits = Match().term_bits;
  if (bits.block_term != term) {
    bits.block_term.assign(term);
    bits.blocks.assign(128 * blocks, 0);
    for (std::size_t c = 0; c < term.size(); ++c)
      if (term[c] < 128) bits.blocks[term[c] * blocks + c / 64] |= std::uint64_t(1) << (c % 64);
  }
  return bits.blocks;
}

template <bool FoldAscii>
int BlockDistance(std::u16string_view term, std::u16string_view text, bool anchor) {
  const std::size_t n = term.size(), blocks = (n + 63) / 64, last = blocks - 1;
  const std::vector<std::uint64_t>& ascii = BlockBitsOf(term, blocks);
  const std::uint64_t last_mask = n % 64 == 0 ? ~std::uint64_t(0) : (std::uint64_t(1) << (n % 64)) - 1;
  const std::uint64_t top = std::uint64_t(1) << ((n - 1) % 64);
  // Per block: the vertical differences, the row's d0 and the positions of
  // the text unit before.
  std::vector<std::uint64_t>& state = Match().block_rows;
  state.assign(4 * blocks, 0);
  std::uint64_t *vp = state.data(), *vn = vp + blocks, *d0 = vn + blocks, *previous = d0 + blocks;
  for (std::size_t k = 0; k < blocks; ++k) vp[k] = k == last ? last_mask : ~std::uint64_t(0);
  std::vector<std::uint64_t>& wide = Match().block_positions;
  wide.resize(blocks);
  int score = int(n), best = int(n);
  for (std::size_t r = 0; r < text.size(); ++r) {
    char16_t x = text[r];
    if (FoldAscii && char16_t(x - u'A') < 26) x = char16_t(x + 32);
    const std::uint64_t* pms = nullptr;
    if (x < 128) {
      pms = &ascii[std::size_t(x) * blocks];
    } else {
      std::fill(wide.begin(), wide.end(), 0);
      for (std::size_t c = 0; c < n; ++c)
        if (term[c] == x) wide[c / 64] |= std::uint64_t(1) << (c % 64);
      pms = wide.data();
    }
    std::uint64_t carry_sum = 0, carry_exchange = 0, carry_hp = anchor ? 1 : 0, carry_hn = 0;
    for (std::size_t k = 0; k < blocks; ++k) {
      const std::uint64_t pm = pms[k], mask = k == last ? last_mask : ~std::uint64_t(0);
      const std::uint64_t unchanged = (~d0[k]) & pm;
      // The exchange only from the third position on.
      const std::uint64_t from_third = k == 0 ? ~std::uint64_t(3) : ~std::uint64_t(0);
      const std::uint64_t exchange = r >= 2 ? ((unchanged << 1) | carry_exchange) & previous[k] & from_third : 0;
      carry_exchange = unchanged >> 63;
      const std::uint64_t a = pm & vp[k];
      std::uint64_t sum = a + vp[k];
      const std::uint64_t carry_out = sum < a ? 1 : 0;
      sum += carry_sum;
      carry_sum = carry_out | (sum < carry_sum ? 1 : 0);
      const std::uint64_t d = ((sum ^ vp[k]) | pm | vn[k] | exchange) & mask;
      std::uint64_t hp = vn[k] | ~(d | vp[k]);
      std::uint64_t hn = d & vp[k];
      if (k == last) {
        if (hp & top) ++score;
        if (hn & top) --score;
      }
      const std::uint64_t hp_out = hp >> 63, hn_out = hn >> 63;
      hp = (hp << 1) | carry_hp;
      hn = (hn << 1) | carry_hn;
      carry_hp = hp_out;
      carry_hn = hn_out;
      vp[k] = (hn | ~(d | hp)) & mask;
      vn[k] = hp & d;
      d0[k] = d;
      previous[k] = pm;
    }
    best = r == 0 ? score : std::min(best, score);
  }
  return best;
}

}  // namespace

int LevenshteinDistance(std::u16string_view term, std::u16string_view text, bool anchor, const MatchContext& context) {
  if (text.empty()) return int(term.size());
  if (term.empty()) return 0;
  if (MayHaveEquivalents(text, context)) return Distance<true>(term, text, anchor, context);
  return term.size() <= kWordTerm ? WordDistance<false>(term, text, anchor) : BlockDistance<false>(term, text, anchor);
}

int LevenshteinDistanceByTable(std::u16string_view term, std::u16string_view text, bool anchor,
                               const MatchContext& context) {
  if (text.empty()) return int(term.size());
  if (term.empty()) return 0;
  return MayHaveEquivalents(text, context) ? Distance<true>(term, text, anchor, context)
                                           : Distance<false>(term, text, anchor, context);
}

std::size_t& LevenshteinCellsLeft() { return CurrentLevenshteinCall().left; }

void BeginLevenshteinCall() { BeginLevenshteinCallCells(kMaxLevenshteinCells); }

namespace {

// A table that does not fit in what the call has left: beyond what one entry
// may take, or beyond what the text's budget still pays.
void RefuseTable(std::size_t cells, const std::size_t& cells_left) {
  const LevenshteinCall& call = CurrentLevenshteinCall();
  if (&cells_left != &call.left) return;  // a caller's own count, not a call's
  const std::size_t used = call.granted - std::min(call.left, call.granted);
  if (cells > kMaxLevenshteinCells || used + cells > kMaxLevenshteinCells) {
    GiveUpFilter(GiveUp::levenshtein_entry);
    return;
  }
  // Spent for good: from the next call on every call gets the free cells
  // only.
  CurrentFilterBudget().levenshtein_cells_left = 0;
  GiveUpFilter(GiveUp::levenshtein_listing);
}

}  // namespace

bool WithinLevenshteinLimit(std::u16string_view term, std::u16string_view text, bool anchor, int limit,
                            std::size_t& cells_left, const MatchContext& context, bool fold_ascii) {
  if (term.size() > text.size() && term.size() - text.size() > std::size_t(std::max(limit, 0))) return false;
  if (!text.empty()) {
    if (term.size() > cells_left / text.size()) {
      RefuseTable(term.size() * text.size(), cells_left);
      return false;
    }
    cells_left -= term.size() * text.size();
  }
  if (!fold_ascii) return LevenshteinDistance(term, text, anchor, context) <= limit;
  if (text.empty() || term.empty()) return LevenshteinDistance(term, text, anchor, context) <= limit;
  if (term.size() <= kWordTerm) return WordDistance<true>(term, text, anchor) <= limit;
  return BlockDistance<true>(term, text, anchor) <= limit;
}

UnitRange LevenshteinWindow(std::u16string_view term, std::u16string_view text, bool anchor,
                            const MatchContext& context) {
  UnitRange window;
  if (text.empty() || term.empty()) return window;
  if (MayHaveEquivalents(text, context))
    Distance<true, true>(term, text, anchor, context, &window);
  else
    Distance<false, true>(term, text, anchor, context, &window);
  return window;
}

}  // namespace siftkit
