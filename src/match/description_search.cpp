#include "match/description_search.h"

#include "config/debug_log.h"
#include "match/match_state.h"
#include "match/replacements.h"
#include "platform/platform.h"

namespace siftkit {

namespace {

bool DecodeUtf16(std::string_view bytes, bool big_endian, std::u16string& out) {
  out.clear();
  if (bytes.size() % 2 != 0) return false;
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const char16_t unit = big_endian ? char16_t(s[i] << 8 | s[i + 1]) : char16_t(s[i + 1] << 8 | s[i]);
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    const bool after_high = !out.empty() && out.back() >= 0xD800 && out.back() <= 0xDBFF;
    if (low && !after_high) return false;
    if (after_high && !low) return false;
    out.push_back(unit);
  }
  return out.empty() || !(out.back() >= 0xD800 && out.back() <= 0xDBFF);
}

// The name a line describes: quoted up to the next quote (or the line's end),
// otherwise up to the first blank or tab.
std::u16string_view LineName(std::u16string_view line) {
  if (line[0] == u'"') {
    const std::size_t close = line.find(u'"', 1);
    return line.substr(1, close == std::u16string_view::npos ? std::u16string_view::npos : close - 1);
  }
  return line.substr(0, line.find_first_of(u" \t"));
}

// The filter as the cache keeps it: lower-cased when case does not count.
// Made again only when the filter or the folding changed.
const std::u16string& SearchFilter(DescriptionState& d, std::u16string_view filter, bool fold) {
  if (filter != d.given_filter || fold != d.folded) {
    d.given_filter.assign(filter);
    d.folded = fold;
    d.search_filter.assign(filter);
    if (fold) platform::LowerInPlace(d.search_filter.data(), d.search_filter.size());
  }
  return d.search_filter;
}

// The full path of the directory's descript.ion, in d.key.
void BuildKey(DescriptionState& d, std::u16string_view directory) {
  d.key.assign(directory);
  d.key += platform::PathSeparator();
  d.key += u"descript.ion";
}

// The directory's entry becomes the one asked last; forgotten first, so that
// a failed copy leaves no stale pair behind.
void Remember(DescriptionState& d, std::u16string_view directory, DescriptionCacheEntry* entry) {
  d.last_entry = nullptr;
  d.last_directory.assign(directory);
  d.last_entry = entry;
}

// The cached entry of the directory, or null: the one asked last without
// building its key.
DescriptionCacheEntry* KnownEntry(DescriptionState& d, std::u16string_view directory) {
  if (d.last_entry != nullptr && directory == d.last_directory) return d.last_entry;
  BuildKey(d, directory);
  const auto found = d.cache.find(d.key);
  if (found == d.cache.end()) return nullptr;
  Remember(d, directory, &found->second);
  return &found->second;
}

bool Holds(DescriptionState& d, const DescriptionCacheEntry& entry, std::u16string_view name) {
  d.lookup.assign(name);
  return entry.names.count(d.lookup) != 0;
}

}  // namespace

std::u16string DecodeDescriptionFile(std::string_view bytes) {
  std::u16string text;
  bool ok;
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
    ok = platform::Utf8ToUtf16Strict(bytes.substr(3), text);
  else if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE")
    ok = DecodeUtf16(bytes.substr(2), false, text);
  else if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF")
    ok = DecodeUtf16(bytes.substr(2), true, text);
  else
    ok = platform::AnsiToWide(bytes, text);
  if (!ok) text.clear();
  return text;
}

void CollectDescribedNames(std::u16string_view text, DescriptionCacheEntry& entry, const MatchContext& context) {
  const bool dictionary = context.dictionary->max_key_length > 0;
  const bool char_table = !context.char_table->empty();
  std::u16string name, line;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t lf = text.find(u'\n', pos);
    const std::u16string_view raw =
        text.substr(pos, lf == std::u16string_view::npos ? std::u16string_view::npos : lf - pos);
    pos = lf == std::u16string_view::npos ? text.size() : lf + 1;
    if (raw.empty() || platform::IsWhiteSpace(raw[0])) continue;

    name.assign(LineName(raw));
    line.assign(raw);
    // The match target went through the dictionary and the character table;
    // names and lines go the same way so the two stay comparable.
    if (dictionary) {
      name = ApplyDictionary(std::move(name), *context.dictionary);
      line = ApplyDictionary(std::move(line), *context.dictionary);
    }
    if (char_table) {
      ApplyCharReplaceTable(name, *context.char_table);
      ApplyCharReplaceTable(line, *context.char_table);
    }
    if (!context.case_sensitive) {
      platform::LowerInPlace(name.data(), name.size());
      platform::LowerInPlace(line.data(), line.size());
    }
    if (line.find(entry.filter) != std::u16string::npos) entry.names.insert(name);
  }
}

bool MatchDescription(std::u16string_view filter, std::u16string_view name, std::u16string_view directory,
                      const MatchContext& context) {
  DescriptionState& d = Match().description;
  const std::u16string& search_filter = SearchFilter(d, filter, !context.case_sensitive);
  const DescriptionCacheEntry* known = KnownEntry(d, directory);
  if (known != nullptr && known->complete && known->filter == search_filter) return Holds(d, *known, name);

  // Read the file for this filter.
  BuildKey(d, directory);
  DescriptionCacheEntry entry{search_filter, {}, true};
  std::string bytes;
  platform::ReadFailure failure = platform::ReadFailure::none;
  if (platform::ReadWholeFile(d.key, bytes, kMaxDescriptionBytes, &failure)) {
    CollectDescribedNames(DecodeDescriptionFile(bytes), entry, context);
  } else if (failure == platform::ReadFailure::too_large && LogEnabled(1) && d.too_large_told.insert(d.key).second) {
    LogWide(DescriptionTooLargeMessage(d.key));
  }
  // A file that broke off while being read leaves the cache as it was; one
  // that is missing or cannot be opened is remembered as empty.
  if (failure == platform::ReadFailure::read_error) return false;
  const bool holds = Holds(d, entry, name);
  Remember(d, directory, &d.cache.insert_or_assign(d.key, std::move(entry)).first->second);
  return holds;
}

}  // namespace siftkit
