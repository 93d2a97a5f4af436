// Lower-casing: the Unicode simple lower-case mapping, one BMP code unit at a
// time, taken from ICU once into a table so the matching loop never calls out.
#include <unicode/uchar.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/platform.h"

namespace siftkit::platform {

namespace {

const std::array<char16_t, 0x10000>& LowerTable() {
  static const auto table = [] {
    std::array<char16_t, 0x10000> t{};
    for (char32_t c = 0; c < 0x10000; ++c) {
      const UChar32 lower = u_tolower(UChar32(c));
      // A mapping that leaves the BMP would change the length: keep the unit.
      t[c] = (lower >= 0 && lower < 0x10000) ? char16_t(lower) : char16_t(c);
    }
    // Surrogates are code units, not characters: never mapped.
    for (char32_t c = 0xD800; c < 0xE000; ++c) t[c] = char16_t(c);
    return t;
  }();
  return table;
}

}  // namespace

void LowerInPlace(char16_t* text, std::size_t n) {
  std::size_t i = 0;
  // Four ASCII units at a time: a lane of 'A'..'Z' gains 0x20. No lane
  // carries into the next, as every lane is below 0x80.
  constexpr std::uint64_t kNotAscii = 0xFF80FF80FF80FF80ull, kTop = 0x0080008000800080ull;
  for (; i + 4 <= n; i += 4) {
    std::uint64_t w;
    std::memcpy(&w, text + i, sizeof w);
    if ((w & kNotAscii) != 0) break;
    const std::uint64_t at_least_a = (w + 0x003F003F003F003Full) & kTop;  // >= 'A'
    const std::uint64_t beyond_z = (w + 0x0025002500250025ull) & kTop;    // > 'Z'
    w |= (at_least_a & ~beyond_z) >> 2;
    std::memcpy(text + i, &w, sizeof w);
  }
  for (; i < n; ++i) {
    const char16_t c = text[i];
    // ASCII, the common case, without touching the table.
    if (c < 0x80)
      text[i] = char16_t(c + (char16_t(c - u'A') < 26 ? 32 : 0));
    else
      text[i] = LowerTable()[c];
  }
}

// The 8-bit code page here is UTF-8; a malformed sequence is a failed
// conversion, as it is for a strict conversion on Windows.
bool AnsiToWide(std::string_view bytes, std::u16string& out) { return Utf8ToUtf16Strict(bytes, out); }

bool IsWhiteSpace(char16_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace siftkit::platform
