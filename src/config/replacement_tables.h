// The two rewriting tables a user can define: single characters to strings
// (section [replace] of siftkit.ini) and substrings to strings (siftkit.dic
// beside the library). Rebuilt at every settings load, only read between.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace siftkit {

// One UTF-16 code unit to a replacement, possibly empty. The first definition
// of a character wins.
struct CharReplaceTable {
  std::map<char16_t, std::u16string> entries;
  // Which code units have an entry, so the common "no entry" answer costs
  // one bit test.
  std::bitset<0x10000> present;

  bool empty() const { return entries.empty(); }
  const std::u16string* Find(char16_t c) const {
    if (!present[c]) return nullptr;
    return &entries.find(c)->second;
  }
};

// Non-empty keys to non-empty replacements, compared code unit by code unit;
// max_key_length is the longest key's length, 0 when there is none.
struct Dictionary {
  std::map<std::u16string, std::u16string, std::less<>> entries;
  std::size_t max_key_length = 0;
  // The code units some key begins with: a position whose unit starts no key
  // is passed over without a lookup.
  std::bitset<0x10000> first_units;
  // Per first unit, the lengths of its keys: bit L-1 for length L, bit 63 for
  // 64 and more. Only those lengths are looked up at a position.
  std::map<char16_t, std::uint64_t> key_lengths;
};

// Builds the table from the values of chars1, chars2, ... as read_value gives
// them for n = 1, 2, ...; the first empty value ends the list.
CharReplaceTable BuildCharReplaceTable(const std::function<std::u16string(int n)>& read_value);

// Parses the bytes of siftkit.dic: two skipped bytes, then UTF-16 LE text up
// to the first code unit 0; lines split at any run of CR and LF; each line is
// key, TAB, replacement. A later line with the same key wins.
Dictionary ParseDictionary(std::string_view bytes);

// Replaces the active dictionary with siftkit.dic from the library's own
// directory; a missing or unreadable file gives an empty dictionary.
void LoadDictionary();

// The largest siftkit.dic read; a larger one counts as missing.
constexpr std::size_t kMaxDictionaryBytes = 64u << 20;

}  // namespace siftkit
