/*
 * Builds the tables that rewrite texts: single characters from numbered values such as "ab|x", and
 * whole keys from tab-separated dictionary lines. Beside the entries, both builders record which
 * characters or key beginnings occur. LoadDictionary puts its result in the shared configuration
 * state, while the builders only return theirs.
 */
#include "config/replacement_tables.h"

#include <algorithm>
#include <cstdint>

#include "config/config_state.h"
#include "platform/platform.h"
#include "text/path_text.h"

namespace siftkit {

CharReplaceTable BuildCharReplaceTable(const std::function<std::u16string(int n)>& read_value) {
  CharReplaceTable table;
  for (int n = 1;; ++n) {
    const std::u16string value = read_value(n);
    if (value.empty()) break;
    const std::size_t bar = value.find(u'|');
    // A value without a bar is skipped, but the numbering goes on; only an empty value ends it.
    if (bar == std::u16string::npos) continue;
    const std::u16string replacement = value.substr(bar + 1);
    for (std::size_t i = 0; i < bar; ++i) {
      // The first value to name a character wins: after "ab|x", a later "b|y" leaves b as x.
      if (table.entries.emplace(value[i], replacement).second) table.present.set(value[i]);
    }
  }
  return table;
}

Dictionary ParseDictionary(std::string_view bytes) {
  Dictionary dictionary;
  if (bytes.size() < 2) return dictionary;
  std::u16string text;
  text.reserve((bytes.size() - 2) / 2);
  // The first two bytes are skipped unread, and an odd last byte is dropped.
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const char16_t unit =
        char16_t(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (unit == 0) break;
    text.push_back(unit);
  }

  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find_first_of(u"\r\n", pos);
    const std::u16string_view line =
        std::u16string_view(text).substr(pos, end == std::u16string::npos ? std::u16string::npos : end - pos);
    pos = end == std::u16string::npos ? text.size() : text.find_first_not_of(u"\r\n", end);
    if (pos == std::u16string::npos) pos = text.size();

    const std::size_t tab = line.find(u'\t');
    if (tab == std::u16string_view::npos || tab == 0 || tab + 1 == line.size()) continue;
    const std::u16string_view key = line.substr(0, tab);
    // Here the last line wins for a repeated key.
    dictionary.entries.insert_or_assign(std::u16string(key), std::u16string(line.substr(tab + 1)));
    dictionary.first_units.set(key[0]);
    // Bit n-1 stands for length n, and lengths from 64 up share the top bit: 3 sets bit 2, 70 sets
    // bit 63.
    dictionary.key_lengths[key[0]] |= std::uint64_t(1) << (std::min<std::size_t>(key.size(), 64) - 1);
    if (key.size() > dictionary.max_key_length) dictionary.max_key_length = key.size();
  }
  return dictionary;
}

void LoadDictionary() {
  Dictionary& dictionary = ActiveDictionary();
  // Emptied first, so a failed read leaves no entries from an earlier load.
  dictionary = Dictionary{};
  // Where the location put it; a library whose settings were never located
  // (the tests) looks beside itself.
  const std::u16string& located = SettingsFile().location.dictionary_path;
  const std::u16string path = !located.empty() ? located : FileBesideLibrary(platform::ModulePath(), u"siftkit.dic");
  std::string bytes;
  if (path.empty() || !platform::ReadWholeFile(path, bytes, kMaxDictionaryBytes)) return;
  dictionary = ParseDictionary(bytes);
}

}  // namespace siftkit
