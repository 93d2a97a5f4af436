#include "match/folded_search.h"

#include <cstdint>

#include "text/simd.h"

// The kernels' blocks are passed only between functions inlined into one
// another, so no call ever carries one: the ABI note does not apply.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace siftkit {

namespace {

// The units between the first and the last of the term, at text.
inline bool MiddleFits(const char16_t* text, const FoldedTerm& term) {
  for (std::size_t k = 1; k + 1 < term.units.size(); ++k)
    if (!UnitFits(text[k], term.units[k], term.masks[k])) return false;
  return true;
}

inline bool FitsAt(const char16_t* text, const FoldedTerm& term) {
  const std::size_t n = term.units.size();
  return UnitFits(text[0], term.units[0], term.masks[0]) &&
         UnitFits(text[n - 1], term.units[n - 1], term.masks[n - 1]) && MiddleFits(text, term);
}

#if defined(SIFTKIT_SSE2)
using simd::HaveAvx2;
using simd::HaveSse2;
using simd::LowestLane;

using simd::Lanes16;
using simd::Lanes8;

// The terminator, one aligned block at a time: an aligned block never
// reaches into the next page, so reading the rest of the terminator's block
// is safe. Lanes before the start in the first block are masked off.
template <class L>
std::size_t BlockLength(const char16_t* s) {
  constexpr std::uintptr_t kBytes = L::kUnits * sizeof(char16_t);
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(s);
  const char16_t* block = reinterpret_cast<const char16_t*>(address & ~(kBytes - 1));
  const typename L::Block zero = L::Zero();
  unsigned z = L::Bits(L::Equal(L::LoadAligned(block), zero)) & (L::kAllBits << (address & (kBytes - 1)));
  while (z == 0) {
    block += L::kUnits;
    z = L::Bits(L::Equal(L::LoadAligned(block), zero));
  }
  return std::size_t(block - s + LowestLane(z));
}

SIFTKIT_SSE2_TARGET __attribute__((flatten)) std::size_t LengthSse2(const char16_t* s) {
  return BlockLength<Lanes8>(s);
}
SIFTKIT_AVX2_TARGET __attribute__((flatten)) std::size_t LengthAvx2(const char16_t* s) {
  return BlockLength<Lanes16>(s);
}

SIFTKIT_SSE2_TARGET bool HasWideSse2(const char16_t* t, std::size_t m) {
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  __m128i any = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 8 <= m; i += 8) any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i)));
  // The rest as one more block ending at the text's end, overlapping.
  if (i < m && m >= 8) {
    any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + m - 8)));
    i = m;
  }
  char16_t rest = 0;
  for (; i < m; ++i) rest |= t[i];
  return _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(any, high), _mm_setzero_si128())) != 0xFFFF || rest >= 0x80;
}

// The starts marked in bits (two per unit, as the byte masks come) whose
// first and last unit fit: whether the middle of one fits too.
inline bool CandidatesFit(const char16_t* t, unsigned bits, const FoldedTerm& term) {
  while (bits != 0) {
    const int lane = LowestLane(bits);
    if (MiddleFits(t + lane, term)) return true;
    bits &= ~(3u << (2 * lane));
  }
  return false;
}

// The first and the last unit of the term, and their masks, in every lane.
template <class L>
struct TermLanes {
  typename L::Block first, first_mask, last, last_mask;
};

// A block of starts from i: the first and the last unit compared, the middle
// of each start where both fit verified. The units read are gathered into
// seen.
template <class L>
inline bool BlockHolds(const char16_t* t, std::size_t i, const FoldedTerm& term, const TermLanes<L>& lanes,
                       typename L::Block& seen) {
  const std::size_t n = term.units.size();
  const typename L::Block x = L::Load(t + i);
  const typename L::Block y = L::Load(t + i + n - 1);
  seen = L::Or(seen, L::Or(x, y));
  const typename L::Block a = L::Or(x, lanes.first_mask);
  const typename L::Block b = L::Or(y, lanes.last_mask);
  return CandidatesFit(t + i, L::Bits(L::And(L::Equal(a, lanes.first), L::Equal(b, lanes.last))), term);
}

// Candidates where the first and the last unit fit, a block of starts at a
// time, then the middle verified; the last starts as one more block
// overlapping the one before. Reads stay within the text. The loads cover
// every unit when the term is no longer than the starts: wide then tells
// whether one lay outside ASCII. At least one block of starts.
template <class L>
bool BlockFind(std::u16string_view text, const FoldedTerm& term, std::optional<bool>* wide) {
  const std::size_t n = term.units.size();
  const std::size_t starts = text.size() - n + 1;
  const char16_t* t = text.data();
  const TermLanes<L> lanes{L::Load(term.first), L::Load(term.first_mask), L::Load(term.last), L::Load(term.last_mask)};
  typename L::Block seen = L::Zero();
  std::size_t i = 0;
  for (; i + L::kUnits <= starts; i += L::kUnits)
    if (BlockHolds(t, i, term, lanes, seen)) return true;
  if (i < starts && BlockHolds(t, starts - L::kUnits, term, lanes, seen)) return true;
  if (wide != nullptr && n - 1 <= starts)
    *wide = L::Bits(L::Equal(L::And(seen, L::Set(char16_t(0xFF80))), L::Zero())) != L::kAllBits;
  return false;
}

SIFTKIT_SSE2_TARGET __attribute__((flatten)) bool FindSse2(std::u16string_view text, const FoldedTerm& term,
                                                           std::optional<bool>* wide) {
  return BlockFind<Lanes8>(text, term, wide);
}
SIFTKIT_AVX2_TARGET __attribute__((flatten)) bool FindAvx2(std::u16string_view text, const FoldedTerm& term,
                                                           std::optional<bool>* wide) {
  return BlockFind<Lanes16>(text, term, wide);
}
#endif

}  // namespace

FoldedTerm MakeFoldedTerm(std::u16string_view folded_units, bool fold_case) {
  FoldedTerm term{std::u16string(folded_units), std::u16string(folded_units.size(), u'\0')};
  if (fold_case)
    for (std::size_t k = 0; k < term.units.size(); ++k)
      if (term.units[k] >= u'a' && term.units[k] <= u'z') term.masks[k] = 0x20;
  if (!term.units.empty()) {
    const std::size_t n = term.units.size();
    for (int lane = 0; lane < 16; ++lane) {
      term.first[lane] = term.units[0];
      term.first_mask[lane] = term.masks[0];
      term.last[lane] = term.units[n - 1];
      term.last_mask[lane] = term.masks[n - 1];
    }
  }
  return term;
}

bool FindFolded(std::u16string_view text, const FoldedTerm& term, bool anchor,
                [[maybe_unused]] std::optional<bool>* wide) {
  const std::size_t n = term.units.size();
  if (n == 0) return true;
  if (n > text.size()) return false;
  if (anchor) return FitsAt(text.data(), term);
#if defined(SIFTKIT_SSE2)
  // Sixteen starts a time pay only on long texts (full paths).
  if (text.size() >= n + 31 && HaveAvx2()) return FindAvx2(text, term, wide);
  if (text.size() >= n + 7 && HaveSse2()) return FindSse2(text, term, wide);
#endif
  for (std::size_t i = 0; i + n <= text.size(); ++i)
    if (FitsAt(text.data() + i, term)) return true;
  return false;
}

bool FindFoldedInOrder(std::u16string_view text, const FoldedTerm& term, bool anchor) {
  const std::size_t n = term.units.size();
  if (n == 0) return true;
  const std::size_t m = text.size();
  if (m == 0) return false;
  if (anchor && !UnitFits(text[0], term.units[0], term.masks[0])) return false;
  std::size_t j = 0;
  for (std::size_t k = 0; k < n; ++k, ++j) {
    while (j < m && !UnitFits(text[j], term.units[k], term.masks[k])) ++j;
    if (j == m) return false;
  }
  return true;
}

bool HasWideUnit(std::u16string_view text) {
#if defined(SIFTKIT_SSE2)
  if (HaveSse2()) return HasWideSse2(text.data(), text.size());
#endif
  char16_t any = 0;
  for (const char16_t c : text) any |= c;
  return any >= 0x80;
}

std::size_t TextLength(const char16_t* text) {
#if defined(SIFTKIT_SSE2)
  // An odd address has no aligned blocks of whole units.
  if (reinterpret_cast<std::uintptr_t>(text) % 2 == 0) {
    if (HaveAvx2()) return LengthAvx2(text);
    if (HaveSse2()) return LengthSse2(text);
  }
#endif
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

}  // namespace siftkit
