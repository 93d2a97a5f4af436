// Lower-casing: the Unicode simple lower-case mapping, one BMP code unit at a
// time, taken from ICU once into a table so the matching loop never calls out.
#include <unicode/uchar.h>

#include <array>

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
  const auto& table = LowerTable();
  for (std::size_t i = 0; i < n; ++i) text[i] = table[text[i]];
}

}  // namespace siftkit::platform
