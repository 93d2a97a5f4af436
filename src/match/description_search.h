// Search in the descriptions a directory's descript.ion gives its files.
//
// The host asks about every entry of a directory in turn, so the outcome is
// worked out once per directory and filter: the first call reads the whole
// file and collects the names whose line holds the filter; later calls for
// the same directory and filter only look the name up.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <unordered_set>

#include "match/match_context.h"
#include "platform/platform.h"

namespace siftkit {

struct DescriptionCacheEntry {
  std::u16string filter;                     // the search filter the entry was built for
  std::unordered_set<std::u16string> names;  // names whose line holds filter
  bool complete = false;                     // filled completely; an incomplete entry is rebuilt
};

// Keyed by the full path of a descript.ion (the directory, the platform's
// separator, "descript.ion"); entries are added and replaced, never removed.
using DescriptionCache = std::map<std::u16string, DescriptionCacheEntry, std::less<>>;

// What the description search keeps between calls (in MatchState; the
// library lock is all the guard it needs, plugin/library_state.h).
struct DescriptionState {
  DescriptionCache cache;
  // Reused from call to call, so a cached answer allocates nothing.
  std::u16string given_filter, search_filter, key, lookup;
  bool folded = false;
  // The host asks about the entries of one directory in turn: the entry of
  // the directory asked last is found again without building its key. Map
  // entries are never removed, so the pointer stays valid.
  std::u16string last_directory;
  DescriptionCacheEntry* last_entry = nullptr;
  // The files over kMaxDescriptionBytes already told of in the log.
  std::unordered_set<std::u16string> too_large_told;
};

// Whether the directory's descript.ion has a line for name that holds filter
// (false as well when it could not be read). name arrives after the
// replacement tables, lower-cased when case_sensitive is 0.
bool MatchDescription(std::u16string_view filter, std::u16string_view name, std::u16string_view directory,
                      const MatchContext& context);

// Decodes a descript.ion: UTF-8 or UTF-16 by their byte order marks, 8-bit
// text in the ANSI code page otherwise. Malformed text decodes to nothing.
std::u16string DecodeDescriptionFile(std::string_view bytes);

// Adds to entry.names every name whose line holds entry.filter, after the
// same rewriting and folding the match target went through.
void CollectDescribedNames(std::u16string_view text, DescriptionCacheEntry& entry, const MatchContext& context);

// The largest descript.ion read; a larger one counts as unreadable.
constexpr std::size_t kMaxDescriptionBytes = 64u << 20;

}  // namespace siftkit
