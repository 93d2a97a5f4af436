// The one UTF-16 codec of the platform layers and the programs above them:
// the conversions in platform.h, the POSIX code page (UTF-8), and the step
// from one code point to the next.
#pragma once

#include <string>
#include <string_view>

namespace siftkit::platform {

// What a lone surrogate becomes: U+FFFD; '?'; or, for one of U+DC80..U+DCFF,
// the byte it stands for (others U+FFFD).
enum class LoneSurrogate { replacement, question_mark, unescape };

// The code point at text[i] (a surrogate pair as one), moving i past it; a
// lone surrogate is answered as itself. i < text.size().
inline char32_t NextCodePoint(std::u16string_view text, std::size_t& i) {
  const char32_t unit = text[i++];
  if (unit >= 0xD800 && unit <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
    return 0x10000 + ((unit - 0xD800) << 10) + (text[i++] - 0xDC00);
  return unit;
}

// Where the code point before text[i] starts (a surrogate pair as one). i > 0.
inline std::size_t PreviousCodePoint(std::u16string_view text, std::size_t i) {
  --i;
  if (i > 0 && text[i] >= 0xDC00 && text[i] <= 0xDFFF && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF) --i;
  return i;
}

// Appends the code point as UTF-16.
inline void AppendCodePoint(char32_t cp, std::u16string& out) {
  if (cp >= 0x10000) {
    out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
    out.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
  } else {
    out.push_back(char16_t(cp));
  }
}

// Encodes in as UTF-8, appending to out.
void AppendUtf8(std::u16string_view in, std::string& out, LoneSurrogate lone);

}  // namespace siftkit::platform
