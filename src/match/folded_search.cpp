#include "match/folded_search.h"

#include <cstdint>

// Plain loops where a sanitizer watches every read (the path scan reads the
// rest of an aligned block past the terminator) and off x86.
#if defined(__SANITIZE_ADDRESS__)
#define SIFTKIT_PLAIN_LOOPS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIFTKIT_PLAIN_LOOPS 1
#endif
#endif
#if !defined(SIFTKIT_PLAIN_LOOPS) && (defined(__x86_64__) || defined(__i386__))
#define SIFTKIT_SSE2 1
#include <emmintrin.h>
#endif

namespace siftkit {

namespace {

constexpr std::size_t npos = std::u16string_view::npos;

inline bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// The units between the first and the last of the term, at text.
inline bool MiddleFits(const char16_t* text, const FoldedTerm& term) {
  for (std::size_t k = 1; k + 1 < term.units.size(); ++k)
    if (!UnitFits(text[k], term.units[k], term.masks[k])) return false;
  return true;
}

inline bool FitsAt(const char16_t* text, const FoldedTerm& term) {
  const std::size_t n = term.units.size();
  return UnitFits(text[0], term.units[0], term.masks[0]) && UnitFits(text[n - 1], term.units[n - 1], term.masks[n - 1]) &&
         MiddleFits(text, term);
}

PathScan ScanPlain(const char16_t* s) {
  PathScan r;
  std::size_t i = 0;
  for (; s[i] != 0; ++i) {
    if (IsSeparator(s[i])) r.last_separator = i;
    if (s[i] >= 0x80) r.last_wide = i;
  }
  r.length = i;
  return r;
}

#if defined(SIFTKIT_SSE2)
// The 32-bit build is compiled for CPUs without SSE2: these functions carry
// the instructions themselves and run only once the CPU reports them.
#define SIFTKIT_SSE2_TARGET __attribute__((target("sse2")))

inline bool HaveSse2() {
#if defined(__x86_64__)
  return true;
#else
  static const bool have = __builtin_cpu_supports("sse2");
  return have;
#endif
}

inline int HighestLane(unsigned bits) { return (31 - __builtin_clz(bits)) / 2; }
inline int LowestLane(unsigned bits) { return __builtin_ctz(bits) / 2; }

// Sixteen aligned bytes at a time: an aligned block never reaches into the
// next page, so reading the rest of the terminator's block is safe. Lanes
// before the path's start in the first block are masked off.
SIFTKIT_SSE2_TARGET PathScan ScanSse2(const char16_t* s) {
  PathScan r;
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(s);
  const char16_t* block = reinterpret_cast<const char16_t*>(address & ~std::uintptr_t(15));
  unsigned keep = 0xFFFFu << (address & 15);
  const __m128i zero = _mm_setzero_si128();
  const __m128i slash = _mm_set1_epi16(u'/');
  const __m128i backslash = _mm_set1_epi16(u'\\');
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  for (;; block += 8, keep = 0xFFFFu) {
    const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
    const unsigned z = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(x, zero))) & keep;
    unsigned sep = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(x, slash), _mm_cmpeq_epi16(x, backslash)))) & keep;
    unsigned wide = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(x, high), zero))) & 0xFFFFu & keep;
    if (z != 0) {
      const unsigned before = (z & (0u - z)) - 1;
      sep &= before;
      wide &= before;
    }
    const std::ptrdiff_t base = block - s;
    if (sep != 0) r.last_separator = std::size_t(base + HighestLane(sep));
    if (wide != 0) r.last_wide = std::size_t(base + HighestLane(wide));
    if (z != 0) {
      r.length = std::size_t(base + LowestLane(z));
      return r;
    }
  }
}

// Candidates where the first and the last unit fit, eight starts at a time,
// then the middle verified. Reads stay within the text.
SIFTKIT_SSE2_TARGET bool FindSse2(std::u16string_view text, const FoldedTerm& term) {
  const std::size_t n = term.units.size();
  const std::size_t starts = text.size() - n + 1;
  const char16_t* t = text.data();
  const __m128i first = _mm_set1_epi16(short(term.units[0])), first_mask = _mm_set1_epi16(short(term.masks[0]));
  const __m128i last = _mm_set1_epi16(short(term.units[n - 1])), last_mask = _mm_set1_epi16(short(term.masks[n - 1]));
  std::size_t i = 0;
  for (; i + 8 <= starts; i += 8) {
    const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i)), first_mask);
    const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + n - 1)), last_mask);
    unsigned bits = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a, first), _mm_cmpeq_epi16(b, last))));
    while (bits != 0) {
      const int lane = LowestLane(bits);
      if (MiddleFits(t + i + lane, term)) return true;
      bits &= ~(3u << (2 * lane));
    }
  }
  for (; i < starts; ++i)
    if (FitsAt(t + i, term)) return true;
  return false;
}
#endif

}  // namespace

FoldedTerm MakeFoldedTerm(std::u16string_view folded_units, bool fold_case) {
  FoldedTerm term{std::u16string(folded_units), std::u16string(folded_units.size(), u'\0')};
  if (fold_case)
    for (std::size_t k = 0; k < term.units.size(); ++k)
      if (term.units[k] >= u'a' && term.units[k] <= u'z') term.masks[k] = 0x20;
  return term;
}

bool FindFolded(std::u16string_view text, const FoldedTerm& term, bool anchor) {
  const std::size_t n = term.units.size();
  if (n == 0) return true;
  if (n > text.size()) return false;
  if (anchor) return FitsAt(text.data(), term);
#if defined(SIFTKIT_SSE2)
  if (HaveSse2()) return FindSse2(text, term);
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

PathScan ScanPath(const char16_t* path) {
#if defined(SIFTKIT_SSE2)
  // An odd address has no aligned blocks of whole units.
  if (HaveSse2() && reinterpret_cast<std::uintptr_t>(path) % 2 == 0) return ScanSse2(path);
#endif
  return ScanPlain(path);
}

}  // namespace siftkit
