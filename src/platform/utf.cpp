// UTF-8 <-> UTF-16, shared by both platform layers.
#include <cstdint>
#include <cstring>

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

// Decodes UTF-8; an ill-formed sequence becomes U+FFFD, or, when strict,
// stops the decoding with false.
bool DecodeUtf8(std::string_view in, std::u16string& out, bool strict) {
  // Never more code units than bytes: size once, write through a pointer,
  // and trim at the end.
  out.resize(in.size());
  char16_t* o = out.data();
  const auto* s = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    // Runs of ASCII, the bulk of most paths, eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, s + i, sizeof word);
      if ((word & 0x8080808080808080ull) != 0) break;
      for (int k = 0; k < 8; ++k) o[k] = char16_t(s[i + k]);
      o += 8;
      i += 8;
    }
    if (i >= n) break;
    const unsigned c = s[i];
    if (c < 0x80) {
      *o++ = char16_t(c);
      ++i;
      continue;
    }
    int extra = 0;
    char32_t cp = 0, min = 0;
    if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; min = 0x10000; }
    else {
      if (strict) return false;
      *o++ = u'\uFFFD';
      ++i;
      continue;
    }
    bool ok = true;
    std::size_t j = 1;
    for (; j <= std::size_t(extra); ++j) {
      if (i + j >= n || (s[i + j] & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (s[i + j] & 0x3F);
    }
    if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      if (strict) return false;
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
  out.resize(std::size_t(o - out.data()));
  return true;
}

}  // namespace

void Utf8ToUtf16(std::string_view in, std::u16string& out) { DecodeUtf8(in, out, false); }

bool Utf8ToUtf16Strict(std::string_view in, std::u16string& out) {
  if (DecodeUtf8(in, out, true)) return true;
  out.clear();
  return false;
}

void Utf16ToUtf8(std::u16string_view in, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    char32_t cp = in[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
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

}  // namespace siftkit::platform
