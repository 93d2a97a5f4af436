/*
 * Rewrites a text in one pass from left to right, editing the string in place and moving the
 * position past whatever was just inserted.
 */
#include "match/replacements.h"

#include <algorithm>
#include <cstdint>

#include "config/replacement_tables.h"

namespace siftkit {

void ApplyCharReplaceTable(std::u16string& text, const CharReplaceTable& table) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::u16string* replacement = table.Find(text[i]);
    if (replacement == nullptr) {
      ++i;
      continue;
    }
    text.replace(i, 1, *replacement);
    // An empty replacement deletes the character, and i then stands on the one that moved up.
    i += replacement->size();
  }
}

std::u16string ApplyDictionary(std::u16string text, const Dictionary& dictionary) {
  std::size_t p = 0;
  while (p < text.size()) {
    if (!dictionary.first_units[text[p]]) {
      ++p;
      continue;
    }
    std::size_t length = std::min(dictionary.max_key_length, text.size() - p);
    // Dereferenced unchecked: a unit set in first_units must also have an entry in key_lengths.
    const std::uint64_t lengths = dictionary.key_lengths.find(text[p])->second;
    bool replaced = false;
    for (; length > 0; --length) {
      // Bit length - 1 says a key of that length exists; lengths from 64 up share bit 63.
      if ((lengths >> (std::min<std::size_t>(length, 64) - 1) & 1) == 0) continue;
      const auto found = dictionary.entries.find(std::u16string_view(text).substr(p, length));
      if (found == dictionary.entries.end()) continue;
      text.replace(p, length, found->second);
      p += found->second.size();
      replaced = true;
      break;
    }
    if (!replaced) ++p;
  }
  return text;
}

}  // namespace siftkit
