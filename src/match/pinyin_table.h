// The Pinyin initials of the ideographs U+4E00..U+9FA5, read from siftkit.tbl
// beside the library on first need and kept until the library is unloaded
// (MatchState holds the table).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace siftkit {

inline constexpr char16_t kFirstIdeograph = 0x4E00;
inline constexpr char16_t kLastIdeograph = 0x9FA5;
inline constexpr std::size_t kPinyinEntries = kLastIdeograph - kFirstIdeograph + 1;
// The file holds exactly the entries, two bytes each, low byte first.
inline constexpr std::size_t kPinyinTableBytes = kPinyinEntries * 2;

// Each entry packs three five-bit letter fields from bit 0; a field v stands
// for the code unit U+0060 + v, 0 for no letter.
struct PinyinTable {
  std::array<std::uint16_t, kPinyinEntries> entries{};
  // Stays true after a failed load: a missing file is not looked for again.
  bool load_attempted = false;
};

// Marks the load attempted, clears the entries and fills them from
// siftkit.tbl in the directory of library_path, when that file has exactly
// the right size.
void LoadPinyinTable(PinyinTable& table, std::u16string_view library_path);

}  // namespace siftkit
