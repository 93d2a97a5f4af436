// UTF-8 <-> UTF-16, shared by both platform layers.
#include "platform/utf.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/platform.h"

namespace siftkit::platform {

std::u16string Utf8ToUtf16(std::string_view in) {
  std::u16string out;
  Utf8ToUtf16(in, out);
  return out;
}

std::string Utf16ToUtf8(std::u16string_view in) {
  std::string out;
  Utf16ToUtf8(in, out);
  return out;
}

namespace {

// What becomes of an ill-formed sequence.
enum class IllFormed { replace, fail, escape };

// Widens eight bytes at s into eight units at o when all are ASCII.
inline bool WidenEight(const unsigned char* s, char16_t* o) {
  std::uint64_t word;
  std::memcpy(&word, s, sizeof word);
  if ((word & 0x8080808080808080ull) != 0) return false;
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
#else
  for (int k = 0; k < 8; ++k) o[k] = char16_t(s[k]);
#endif
  return true;
}

// Widens the run of ASCII bytes at s[i..n) into o, 16 bytes a step where the
// processor has SSE2, else 8; answers how many bytes it took.
inline std::size_t WidenAscii(const unsigned char* s, std::size_t i, std::size_t n, char16_t* o) {
  const std::size_t start = i;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  while (i + 16 <= n) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    if (_mm_movemask_epi8(bytes) != 0) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + (i - start)), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + (i - start) + 8), _mm_unpackhi_epi8(bytes, zero));
    i += 16;
  }
  // The rest as one block ending at the end. When all its bytes are ASCII no
  // longer sequence lies between them, so those before i were widened at the
  // same distance between byte and unit and are written again unchanged.
  if (i < n && n >= 16 && n - i < 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 16));
    if (_mm_movemask_epi8(bytes) == 0) {
      // Before o when the block starts before this run: a signed distance.
      char16_t* to = o + (std::ptrdiff_t(n - 16) - std::ptrdiff_t(start));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(bytes, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), _mm_unpackhi_epi8(bytes, zero));
      return n - start;
    }
  }
#endif
  while (i + 8 <= n) {
    if (!WidenEight(s + i, o + (i - start))) break;
    i += 8;
  }
  // Short names: the rest as eight bytes ending at the end, as above.
  if (i < n && n >= 8 && n - i < 8 && WidenEight(s + n - 8, o + (std::ptrdiff_t(n - 8) - std::ptrdiff_t(start))))
    return n - start;
  return i - start;
}

// Decodes UTF-8 into out (room for in.size() units: never more units than
// bytes); an ill-formed sequence becomes U+FFFD, stops the decoding (answer
// npos), or has each of its bytes kept as a lone surrogate. Answers the
// number of units.
std::size_t DecodeUtf8(std::string_view in, char16_t* const out, IllFormed ill) {
  constexpr std::size_t failed = std::string_view::npos;
  const bool strict = ill == IllFormed::fail;
  char16_t* o = out;
  const auto* s = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    // Runs of ASCII, the bulk of most paths, many bytes at a time.
    const std::size_t run = WidenAscii(s, i, n, o);
    o += run;
    i += run;
    if (i >= n) break;
    const unsigned c = s[i];
    if (c < 0x80) {
      *o++ = char16_t(c);
      ++i;
      continue;
    }
    int extra = 0;
    char32_t cp = 0, min = 0;
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
      min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
      min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
      min = 0x10000;
    } else {
      if (strict) return failed;
      *o++ = ill == IllFormed::escape ? char16_t(0xDC00 + c) : u'\uFFFD';
      ++i;
      continue;
    }
    bool ok = true;
    std::size_t j = 1;
    for (; j <= std::size_t(extra); ++j) {
      if (i + j >= n || (s[i + j] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (s[i + j] & 0x3F);
    }
    if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      if (strict) return failed;
      if (ill == IllFormed::escape) {
        // Only the lead byte: the bytes after it are looked at anew.
        *o++ = char16_t(0xDC00 + c);
        ++i;
        continue;
      }
      *o++ = u'\uFFFD';
      i += j;  // skip the lead byte and the continuation bytes seen
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      *o++ = char16_t(0xD800 + (cp >> 10));
      *o++ = char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      *o++ = char16_t(cp);
    }
    i += extra + 1;
  }
  return std::size_t(o - out);
}

bool DecodeUtf8(std::string_view in, std::u16string& out, IllFormed ill) {
  // Sized once, trimmed at the end.
  out.resize(in.size());
  const std::size_t units = DecodeUtf8(in, out.data(), ill);
  if (units == std::string_view::npos) return false;
  out.resize(units);
  return true;
}

}  // namespace

void Utf8ToUtf16(std::string_view in, std::u16string& out) { DecodeUtf8(in, out, IllFormed::replace); }

void BytesToName(std::string_view in, std::u16string& out) { DecodeUtf8(in, out, IllFormed::escape); }

std::size_t BytesToName(std::string_view in, char16_t* out) { return DecodeUtf8(in, out, IllFormed::escape); }

std::u16string BytesToName(std::string_view in) {
  std::u16string out;
  BytesToName(in, out);
  return out;
}

bool Utf8ToUtf16Strict(std::string_view in, std::u16string& out) {
  if (DecodeUtf8(in, out, IllFormed::fail)) return true;
  out.clear();
  return false;
}

void AppendUtf8(std::u16string_view in, std::string& out, LoneSurrogate lone) {
  std::size_t i = 0;
  while (i < in.size()) {
    // ASCII straight through.
    while (i < in.size() && in[i] < 0x80) out.push_back(char(in[i++]));
    if (i >= in.size()) break;
    char32_t cp = NextCodePoint(in, i);
    if (lone == LoneSurrogate::unescape && cp >= 0xDC80 && cp <= 0xDCFF) {
      out.push_back(char(cp - 0xDC00));
      continue;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = lone == LoneSurrogate::question_mark ? u'?' : 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(char(cp));
    } else if (cp < 0x800) {
      out.push_back(char(0xC0 | (cp >> 6)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(char(0xE0 | (cp >> 12)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (cp >> 18)));
      out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    }
  }
}

void Utf16ToUtf8(std::u16string_view in, std::string& out) {
  out.clear();
  AppendUtf8(in, out, LoneSurrogate::replacement);
}

void NameToBytes(std::u16string_view in, std::string& out) {
  out.clear();
  AppendUtf8(in, out, LoneSurrogate::unescape);
}

std::string NameToBytes(std::u16string_view in) {
  std::string out;
  NameToBytes(in, out);
  return out;
}

}  // namespace siftkit::platform
