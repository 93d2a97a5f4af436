// Which filter text a thread's work budgets belong to.
//
// The budgets of the regex and Levenshtein searches are kept per thread, so
// two panels filtering on two threads, whose calls alternate, each spend a
// budget of their own instead of starting afresh at every call. A thread
// keeps only a mark of its filter text, no copy: storage of a thread that
// needs no destructor, which would outlive an unloaded library.
#pragma once

#include <cstdint>
#include <string_view>

namespace siftkit {

struct FilterTextMark {
  std::uint64_t hash = 0;
  bool set = false;
};

// FNV-1a over the code units, and the length.
inline std::uint64_t FilterTextHash(std::u16string_view text) {
  std::uint64_t h = 0xcbf29ce484222325ull ^ text.size();
  for (const char16_t unit : text) h = (h ^ unit) * 0x100000001b3ull;
  return h;
}

// True when text is another filter text than the one marked; marks it.
inline bool MarkFilterText(FilterTextMark& mark, std::u16string_view text) {
  const std::uint64_t h = FilterTextHash(text);
  if (mark.set && mark.hash == h) return false;
  mark.hash = h;
  mark.set = true;
  return true;
}

}  // namespace siftkit
