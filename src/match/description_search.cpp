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

}  // namespace

DescriptionState::~DescriptionState() { platform::DestroyLock(lock); }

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
    const std::u16string_view raw = text.substr(pos, lf == std::u16string_view::npos ? std::u16string_view::npos : lf - pos);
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

int MatchDescription(std::u16string_view filter, std::u16string_view name, std::u16string_view directory,
                     const MatchContext& context) {
  DescriptionState& d = Matching().description;
  platform::Lock*& lock = d.lock;
  if (lock == nullptr) lock = platform::CreateLock();
  if (lock == nullptr) return 0;

  if (!platform::WaitLock(lock)) return -1;
  std::u16string &given_filter = d.given_filter, &search_filter = d.search_filter, &key = d.key, &lookup = d.lookup;
  bool& folded = d.folded;
  std::u16string& last_directory = d.last_directory;
  DescriptionCacheEntry*& last_entry = d.last_entry;
  int result = 0;
  try {
    const bool fold = !context.case_sensitive;
    if (filter != given_filter || fold != folded) {
      given_filter.assign(filter);
      folded = fold;
      search_filter.assign(filter);
      if (fold) platform::LowerInPlace(search_filter.data(), search_filter.size());
    }
    DescriptionCache& cache = d.cache;
    const auto build_key = [&] {
      key.assign(directory);
      key += platform::PathSeparator();
      key += u"descript.ion";
    };
    // Forgotten first, so that a failed copy leaves no stale pair behind.
    const auto remember = [&](DescriptionCacheEntry* entry) {
      last_entry = nullptr;
      last_directory.assign(directory);
      last_entry = entry;
    };
    DescriptionCacheEntry* known = nullptr;
    if (last_entry != nullptr && directory == last_directory) {
      known = last_entry;
    } else {
      build_key();
      const auto found = cache.find(key);
      if (found != cache.end()) {
        known = &found->second;
        remember(known);
      }
    }
    if (known != nullptr && known->complete && known->filter == search_filter) {
      lookup.assign(name);
      result = known->names.count(lookup) != 0 ? 1 : 0;
    } else {
      build_key();
      DescriptionCacheEntry entry{search_filter, {}, true};
      std::string bytes;
      platform::ReadFailure failure = platform::ReadFailure::none;
      if (platform::ReadWholeFile(key, bytes, kMaxDescriptionBytes, &failure)) {
        CollectDescribedNames(DecodeDescriptionFile(bytes), entry, context);
      } else if (failure == platform::ReadFailure::too_large && LogEnabled(1) &&
                 d.too_large_told.insert(key).second) {
        LogWide(DescriptionTooLargeMessage(key));
      }
      // A file that broke off while being read leaves the cache as it was;
      // one that is missing or cannot be opened is remembered as empty.
      if (failure != platform::ReadFailure::read_error) {
        lookup.assign(name);
        result = entry.names.count(lookup) != 0 ? 1 : 0;
        remember(&cache.insert_or_assign(key, std::move(entry)).first->second);
      }
    }
  } catch (...) {
    // Out of memory while building the entry: no match, the cache as it was.
    result = 0;
  }
  platform::ReleaseLock(lock);
  return result;
}

}  // namespace siftkit
