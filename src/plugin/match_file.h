// One call of the host: does this entry match the filter typed so far?
#pragma once

#include <string>
#include <string_view>

#include "match/matched_units.h"

namespace siftkit {

// 1 when the entry with the given full path matches the filter, else 0.
int MatchFile(std::u16string_view filter, std::u16string_view path);

// The same answer as MatchFile, and in matched the code units of path that
// made the entry match, sorted and apart: the substring or anchored terms
// found, the characters in order (Pinyin and Korean equivalents are the
// original characters), regex group 0 of each term, Levenshtein's best
// window. Nothing for a term that held through a content field, a negated
// filter, the description search, an empty filter, or a name the
// replacement tables lengthened or shortened. Not exported: our own host
// links the core for it and shows the units, asking from one thread (it takes
// no lock: the host's copy of the state is that thread's alone).
int MatchFileUnitsUsed(std::u16string_view filter, std::u16string_view path, MatchedUnits& matched);

// For a host that links this code beside the library it loaded: settings,
// dictionary and table are read where that library reads them, and this copy
// loads no content plug-in (a term that would need a field does not hold),
// starts no companion program, saves no preset, writes no log and tells the
// host of no give-up. Before the first call.
void StandInForLibrary(std::u16string library_path);

// The call as the host makes it, with zero-terminated texts (null reads as
// empty): the same call as MatchFile.
int MatchFileUnits(const char16_t* filter, const char16_t* path);

// The option bits reported to the host: 1, 2 and 4 always, 8 when
// allow_empty_result is non-zero.
int MatchOptions();

// The bodies of the two exports: no exception goes past them. A call that
// cannot finish (an allocation failed) answers 0, the options 7, and the
// library forgets what the call left half made, so the next call starts
// clean.
int MatchFileAnswer(const char16_t* filter, const char16_t* path) noexcept;
int MatchOptionsAnswer() noexcept;

}  // namespace siftkit
