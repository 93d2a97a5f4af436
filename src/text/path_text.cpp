#include "text/path_text.h"

#include <cstdint>

#include "platform/platform.h"
#include "text/simd.h"

// The kernels' blocks are passed only between functions inlined into one
// another, so no call ever carries one: the ABI note does not apply.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace siftkit {

namespace {

constexpr std::size_t npos = std::u16string_view::npos;

#if defined(SIFTKIT_SSE2)
// Eight units at a time from the end; names are short, so the first block
// read usually holds the separator. Reads stay within the text.
SIFTKIT_SSE2_TARGET std::size_t LastSeparatorSse2(const char16_t* s, std::size_t n) {
  const __m128i slash = _mm_set1_epi16(u'/');
  // Windows also takes a backslash; elsewhere this is the slash again.
  const __m128i other = _mm_set1_epi16(static_cast<short>(platform::kOtherPathSeparator));
  std::size_t end = n;
  for (; end >= 8; end -= 8) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + end - 8));
    const unsigned sep =
        unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(x, slash), _mm_cmpeq_epi16(x, other))));
    if (sep != 0) return end - 8 + std::size_t(simd::HighestLane(sep));
  }
  // The rest as the first eight units, overlapping lanes already seen to
  // hold none.
  if (end > 0 && n >= 8) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const unsigned sep =
        unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(x, slash), _mm_cmpeq_epi16(x, other))));
    return sep != 0 ? std::size_t(simd::HighestLane(sep)) : npos;
  }
  while (end > 0)
    if (platform::IsPathSeparator(s[--end])) return end;
  return npos;
}

// The end and the last separator in one pass, one aligned block at a time:
// an aligned block never reaches into the next page, so reading the rest of
// the terminator's block is safe. Lanes before the start in the first block
// are masked off, and separators after the terminator left out.
template <class L>
EntryPath BlockSplit(const char16_t* s) {
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(s);
  constexpr std::uintptr_t kBytes = L::kUnits * sizeof(char16_t);
  const char16_t* block = reinterpret_cast<const char16_t*>(address & ~(kBytes - 1));
  const typename L::Block zero = L::Zero(), slash = L::Set(u'/'), other = L::Set(platform::kOtherPathSeparator);
  unsigned from = L::kAllBits << (address & (kBytes - 1));
  std::ptrdiff_t last = -1;
  for (;; block += L::kUnits, from = L::kAllBits) {
    const typename L::Block x = L::LoadAligned(block);
    const unsigned z = L::Bits(L::Equal(x, zero)) & from;
    unsigned sep = L::Bits(L::Or(L::Equal(x, slash), L::Equal(x, other))) & from;
    if (z != 0) sep &= (z & (0u - z)) - 1;
    if (sep != 0) last = block - s + simd::HighestLane(sep);
    if (z == 0) continue;
    const std::size_t size = std::size_t(block - s + simd::LowestLane(z));
    // A trailing separator is dropped, and the one before it looked for.
    if (size != 0 && last == std::ptrdiff_t(size - 1)) return SplitEntry(std::u16string_view(s, size), true);
    const std::u16string_view given(s, size);
    return {given, given, last < 0 ? npos : std::size_t(last)};
  }
}

SIFTKIT_SSE2_TARGET __attribute__((flatten)) EntryPath SplitSse2(const char16_t* s) {
  return BlockSplit<simd::Lanes8>(s);
}
SIFTKIT_AVX2_TARGET __attribute__((flatten)) EntryPath SplitAvx2(const char16_t* s) {
  return BlockSplit<simd::Lanes16>(s);
}
#endif

}  // namespace

EntryPath SplitEntry(std::u16string_view given, bool find_separator) {
  EntryPath entry{given, given};
  if (!entry.path.empty() && platform::IsPathSeparator(entry.path.back())) entry.path.remove_suffix(1);
  if (find_separator) entry.separator = LastSeparator(entry.path);
  return entry;
}

EntryPath SplitEntryUnits(const char16_t* units) {
  if (units == nullptr) return {};
#if defined(SIFTKIT_SSE2)
  // An odd address has no aligned blocks of whole units.
  if (reinterpret_cast<std::uintptr_t>(units) % 2 == 0) {
    if (simd::HaveAvx2()) return SplitAvx2(units);
    if (simd::HaveSse2()) return SplitSse2(units);
  }
#endif
  std::size_t size = 0;
  while (units[size] != 0) ++size;
  return SplitEntry(std::u16string_view(units, size), true);
}

std::size_t LastSeparator(std::u16string_view text) {
#if defined(SIFTKIT_SSE2)
  if (simd::HaveSse2()) return LastSeparatorSse2(text.data(), text.size());
#endif
  for (std::size_t end = text.size(); end > 0;)
    if (platform::IsPathSeparator(text[--end])) return end;
  return npos;
}

std::u16string UpToLastSeparator(std::u16string_view path) {
  const std::size_t at = LastSeparator(path);
  return std::u16string(at == npos ? path : path.substr(0, at + 1));
}

std::u16string_view AfterLastSeparator(std::u16string_view path) {
  const std::size_t at = LastSeparator(path);
  return at == npos ? path : path.substr(at + 1);
}

std::u16string FileBesideLibrary(std::u16string_view library_path, std::u16string_view file_name) {
  const std::size_t at = LastSeparator(library_path);
  if (at == npos) return {};
  std::u16string path(library_path.substr(0, at + 1));
  path += file_name;
  return path;
}

}  // namespace siftkit
