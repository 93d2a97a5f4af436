// Searches over UTF-16 code units, four at a time.
//
// These run for every entry of a listing on every keystroke, over names and
// paths that are mostly ASCII; the standard searches on char16_t look at one
// unit at a time. Words are read with memcpy, so no alignment is assumed and
// nothing is read outside the view.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace siftkit {

namespace unit_search_detail {

constexpr std::uint64_t kLanes = 0x0001000100010001ull;
constexpr std::uint64_t kHigh = 0x8000800080008000ull;

inline std::uint64_t Load(const char16_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Non-zero when some 16-bit lane of w is 0.
inline std::uint64_t HasZeroLane(std::uint64_t w) { return (w - kLanes) & ~w & kHigh; }

}  // namespace unit_search_detail

// The first position at or after from that holds c, or npos.
inline std::size_t FindUnit(std::u16string_view text, char16_t c, std::size_t from = 0) {
  using namespace unit_search_detail;
  const std::uint64_t pattern = kLanes * c;
  std::size_t i = from;
  for (; i + 4 <= text.size(); i += 4)
    if (HasZeroLane(Load(text.data() + i) ^ pattern) != 0) break;
  for (; i < text.size(); ++i)
    if (text[i] == c) return i;
  return std::u16string_view::npos;
}

// The first position of term in text, or npos; an empty term is found at 0.
inline std::size_t FindUnits(std::u16string_view text, std::u16string_view term) {
  if (term.empty()) return 0;
  if (term.size() > text.size()) return std::u16string_view::npos;
  const std::size_t last = text.size() - term.size();
  const char16_t first = term[0];
  const std::size_t rest = (term.size() - 1) * sizeof(char16_t);
  for (std::size_t i = FindUnit(text.substr(0, last + 1), first); i != std::u16string_view::npos;
       i = FindUnit(text.substr(0, last + 1), first, i + 1)) {
    if (std::memcmp(text.data() + i + 1, term.data() + 1, rest) == 0) return i;
  }
  return std::u16string_view::npos;
}

}  // namespace siftkit
