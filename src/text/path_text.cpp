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

// The end, one aligned block at a time (an aligned block never reaches into
// the next page, so reading the rest of the terminator's block is safe; lanes
// before the start in the first block are masked off), and the last
// separator from the terminator's block back, where the name of a path
// mostly lies whole.
template <class L>
UnitsEnd BlockEnd(const char16_t* s) {
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(s);
  constexpr std::uintptr_t kBytes = L::kUnits * sizeof(char16_t);
  const char16_t* const first = reinterpret_cast<const char16_t*>(address & ~(kBytes - 1));
  const char16_t* block = first;
  const typename L::Block zero = L::Zero();
  const unsigned from = L::kAllBits << (address & (kBytes - 1));
  typename L::Block x = L::LoadAligned(block);
  unsigned z = L::Bits(L::Equal(x, zero)) & from;
  while (z == 0) {
    block += L::kUnits;
    x = L::LoadAligned(block);
    z = L::Bits(L::Equal(x, zero));
  }
  const std::size_t size = std::size_t(block - s + simd::LowestLane(z));
  const typename L::Block slash = L::Set(u'/'), other = L::Set(platform::kOtherPathSeparator);
  const auto separators = [&](typename L::Block b) { return L::Bits(L::Or(L::Equal(b, slash), L::Equal(b, other))); };
  unsigned sep = separators(x) & ((z & (0u - z)) - 1);
  while (true) {
    if (block == first) sep &= from;
    if (sep != 0 || block == first) break;
    block -= L::kUnits;
    sep = separators(L::LoadAligned(block));
  }
  return {size, sep == 0 ? npos : std::size_t(block - s + simd::HighestLane(sep))};
}

SIFTKIT_SSE2_TARGET __attribute__((flatten)) UnitsEnd EndSse2(const char16_t* s) { return BlockEnd<simd::Lanes8>(s); }
SIFTKIT_AVX2_TARGET __attribute__((flatten)) UnitsEnd EndAvx2(const char16_t* s) { return BlockEnd<simd::Lanes16>(s); }
#endif

}  // namespace

UnitsEnd EndAndLastSeparator(const char16_t* units) {
  if (units == nullptr) return {0, npos};
#if defined(SIFTKIT_SSE2)
  // An odd address has no aligned blocks of whole units.
  if (reinterpret_cast<std::uintptr_t>(units) % 2 == 0) {
    if (simd::HaveAvx2()) return EndAvx2(units);
    if (simd::HaveSse2()) return EndSse2(units);
  }
#endif
  std::size_t size = 0;
  while (units[size] != 0) ++size;
  return {size, LastSeparator(std::u16string_view(units, size))};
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
