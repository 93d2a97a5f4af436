#include "text/path_text.h"

#include "platform/platform.h"
#include "text/simd.h"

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
#endif

}  // namespace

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
