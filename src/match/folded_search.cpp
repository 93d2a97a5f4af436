#include "match/folded_search.h"

#include <cstdint>

#include "platform/platform.h"

// Plain loops where a sanitizer watches every read (the path scan reads the
// rest of an aligned block past the terminator, which may be freed memory or
// another thread's) and off x86.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SIFTKIT_PLAIN_LOOPS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SIFTKIT_PLAIN_LOOPS 1
#endif
#endif
#if !defined(SIFTKIT_PLAIN_LOOPS) && (defined(__x86_64__) || defined(__i386__))
#define SIFTKIT_SSE2 1
#include <immintrin.h>
#endif

namespace siftkit {

namespace {

constexpr std::size_t npos = std::u16string_view::npos;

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

#if defined(SIFTKIT_SSE2)
// The 32-bit build is compiled for CPUs without SSE2, and neither build
// assumes AVX2: these functions carry the instructions themselves and run
// only once the CPU reports them.
#define SIFTKIT_SSE2_TARGET __attribute__((target("sse2")))
#define SIFTKIT_AVX2_TARGET __attribute__((target("avx2")))

inline bool HaveSse2() {
#if defined(__x86_64__)
  return true;
#else
  static const bool have = __builtin_cpu_supports("sse2");
  return have;
#endif
}

inline bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}

inline int HighestLane(unsigned bits) { return (31 - __builtin_clz(bits)) / 2; }
inline int LowestLane(unsigned bits) { return __builtin_ctz(bits) / 2; }

// The terminator, one aligned block at a time: an aligned block never
// reaches into the next page, so reading the rest of the terminator's block
// is safe. Lanes before the start in the first block are masked off.
SIFTKIT_SSE2_TARGET std::size_t LengthSse2(const char16_t* s) {
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(s);
  const char16_t* block = reinterpret_cast<const char16_t*>(address & ~std::uintptr_t(15));
  const __m128i zero = _mm_setzero_si128();
  unsigned z = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(block)), zero))) &
               (0xFFFFu << (address & 15));
  while (z == 0) {
    block += 8;
    z = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(block)), zero)));
  }
  return std::size_t(block - s + LowestLane(z));
}

SIFTKIT_AVX2_TARGET std::size_t LengthAvx2(const char16_t* s) {
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(s);
  const char16_t* block = reinterpret_cast<const char16_t*>(address & ~std::uintptr_t(31));
  const __m256i zero = _mm256_setzero_si256();
  unsigned z = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_load_si256(reinterpret_cast<const __m256i*>(block)), zero))) &
               (0xFFFFFFFFu << (address & 31));
  while (z == 0) {
    block += 16;
    z = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_load_si256(reinterpret_cast<const __m256i*>(block)), zero)));
  }
  return std::size_t(block - s + LowestLane(z));
}

// The last separator, eight units at a time from the end; names are short,
// so the first block read usually holds it. Reads stay within the text.
SIFTKIT_SSE2_TARGET std::size_t LastSeparatorSse2(const char16_t* s, std::size_t n) {
  const __m128i slash = _mm_set1_epi16(u'/');
  // Windows also takes a backslash; elsewhere this is the slash again.
  const __m128i other = _mm_set1_epi16(static_cast<short>(platform::kOtherPathSeparator));
  std::size_t end = n;
  for (; end >= 8; end -= 8) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + end - 8));
    const unsigned sep = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(x, slash), _mm_cmpeq_epi16(x, other))));
    if (sep != 0) return end - 8 + std::size_t(HighestLane(sep));
  }
  // The rest as the first eight units, overlapping lanes already seen to
  // hold none.
  if (end > 0 && n >= 8) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const unsigned sep = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(x, slash), _mm_cmpeq_epi16(x, other))));
    return sep != 0 ? std::size_t(HighestLane(sep)) : npos;
  }
  while (end > 0)
    if (platform::IsPathSeparator(s[--end])) return end;
  return npos;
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

SIFTKIT_SSE2_TARGET inline __m128i Lanes8(const char16_t* units) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
}
SIFTKIT_AVX2_TARGET inline __m256i Lanes16(const char16_t* units) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(units));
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

// Eight starts from i: the first and the last unit compared, the middle of
// each start where both fit verified.
// The units read are gathered into seen.
SIFTKIT_SSE2_TARGET inline bool BlockHolds(const char16_t* t, std::size_t i, const FoldedTerm& term, const __m128i& first,
                                           const __m128i& first_mask, const __m128i& last, const __m128i& last_mask,
                                           __m128i& seen) {
  const std::size_t n = term.units.size();
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
  const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + n - 1));
  seen = _mm_or_si128(seen, _mm_or_si128(x, y));
  const __m128i a = _mm_or_si128(x, first_mask);
  const __m128i b = _mm_or_si128(y, last_mask);
  return CandidatesFit(t + i, unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a, first), _mm_cmpeq_epi16(b, last)))), term);
}

// Sixteen starts from i, as BlockHolds does eight.
SIFTKIT_AVX2_TARGET inline bool BlockHolds16(const char16_t* t, std::size_t i, const FoldedTerm& term, const __m256i& first,
                                             const __m256i& first_mask, const __m256i& last, const __m256i& last_mask,
                                             __m256i& seen) {
  const std::size_t n = term.units.size();
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i));
  const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i + n - 1));
  seen = _mm256_or_si256(seen, _mm256_or_si256(x, y));
  const __m256i a = _mm256_or_si256(x, first_mask);
  const __m256i b = _mm256_or_si256(y, last_mask);
  return CandidatesFit(t + i, unsigned(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi16(a, first), _mm256_cmpeq_epi16(b, last)))),
                       term);
}

// Candidates where the first and the last unit fit, eight starts at a time,
// then the middle verified; the last starts as one more block overlapping
// the one before. Reads stay within the text. The loads cover every unit
// when the term is no longer than the starts: wide then tells whether one lay
// outside ASCII.
SIFTKIT_SSE2_TARGET bool FindSse2(std::u16string_view text, const FoldedTerm& term, std::optional<bool>* wide) {
  const std::size_t n = term.units.size();
  const std::size_t starts = text.size() - n + 1;
  const char16_t* t = text.data();
  const __m128i first = Lanes8(term.first), first_mask = Lanes8(term.first_mask);
  const __m128i last = Lanes8(term.last), last_mask = Lanes8(term.last_mask);
  __m128i seen = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 8 <= starts; i += 8)
    if (BlockHolds(t, i, term, first, first_mask, last, last_mask, seen)) return true;
  if (starts < 8) {
    for (; i < starts; ++i)
      if (FitsAt(t + i, term)) return true;
    return false;
  }
  if (i < starts && BlockHolds(t, starts - 8, term, first, first_mask, last, last_mask, seen)) return true;
  if (wide != nullptr && n - 1 <= starts)
    *wide = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(seen, _mm_set1_epi16(short(0xFF80))), _mm_setzero_si128())) != 0xFFFF;
  return false;
}

SIFTKIT_AVX2_TARGET bool FindAvx2(std::u16string_view text, const FoldedTerm& term, std::optional<bool>* wide) {
  const std::size_t n = term.units.size();
  const std::size_t starts = text.size() - n + 1;
  const char16_t* t = text.data();
  const __m256i first = Lanes16(term.first), first_mask = Lanes16(term.first_mask);
  const __m256i last = Lanes16(term.last), last_mask = Lanes16(term.last_mask);
  __m256i seen = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 16 <= starts; i += 16)
    if (BlockHolds16(t, i, term, first, first_mask, last, last_mask, seen)) return true;
  if (i < starts && BlockHolds16(t, starts - 16, term, first, first_mask, last, last_mask, seen)) return true;
  if (wide != nullptr && n - 1 <= starts)
    *wide = _mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_and_si256(seen, _mm256_set1_epi16(short(0xFF80))),
                                                    _mm256_setzero_si256())) != -1;
  return false;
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

bool FindFolded(std::u16string_view text, const FoldedTerm& term, bool anchor, std::optional<bool>* wide) {
  const std::size_t n = term.units.size();
  if (n == 0) return true;
  if (n > text.size()) return false;
  if (anchor) return FitsAt(text.data(), term);
#if defined(SIFTKIT_SSE2)
  // Sixteen starts a time pay only on long texts (full paths).
  if (text.size() >= n + 31 && HaveAvx2()) return FindAvx2(text, term, wide);
  if (HaveSse2()) return FindSse2(text, term, wide);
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

std::size_t LastSeparator(std::u16string_view text) {
#if defined(SIFTKIT_SSE2)
  if (HaveSse2()) return LastSeparatorSse2(text.data(), text.size());
#endif
  for (std::size_t end = text.size(); end > 0;)
    if (platform::IsPathSeparator(text[--end])) return end;
  return npos;
}

}  // namespace siftkit
