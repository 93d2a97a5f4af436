#include "match/pinyin_table.h"

#include <string>

#include "platform/platform.h"

namespace siftkit {

PinyinTable& ThePinyinTable() {
  static PinyinTable table;
  return table;
}

void LoadPinyinTable(PinyinTable& table, std::u16string_view library_path) {
  table.load_attempted = true;
  table.entries.fill(0);
  // The wide path throughout: a library folder with a long name or with
  // characters outside the 8-bit code page still finds its table.
  const std::size_t cut = library_path.find_last_of(u"\\/");
  if (cut == std::u16string_view::npos) return;
  std::u16string path(library_path.substr(0, cut + 1));
  path += u"siftkit.tbl";
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes, kPinyinTableBytes) || bytes.size() != kPinyinTableBytes) return;
  for (std::size_t i = 0; i < kPinyinEntries; ++i)
    table.entries[i] = std::uint16_t(std::uint8_t(bytes[2 * i]) | std::uint8_t(bytes[2 * i + 1]) << 8);
}

}  // namespace siftkit
