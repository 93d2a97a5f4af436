/*
 * Decodes the bytes of siftkit.tbl into the table's entries; a failed load leaves them all 0, no
 * letters.
 */
#include "match/pinyin_table.h"

#include <string>

#include "platform/platform.h"
#include "text/path_text.h"

namespace siftkit {

void LoadPinyinTable(PinyinTable& table, std::u16string_view library_path) {
  table.load_attempted = true;
  table.entries.fill(0);
  const std::u16string path = FileBesideLibrary(library_path, u"siftkit.tbl");
  std::string bytes;
  if (path.empty() || !platform::ReadWholeFile(path, bytes, kPinyinTableBytes) || bytes.size() != kPinyinTableBytes)
    return;
  // Without the uint8_t casts a signed char of 0x80 or more would sign-extend over the high byte;
  // 0x81, 0x04 give 0x0481.
  for (std::size_t i = 0; i < kPinyinEntries; ++i)
    table.entries[i] = std::uint16_t(std::uint8_t(bytes[2 * i]) | std::uint8_t(bytes[2 * i + 1]) << 8);
}

}  // namespace siftkit
