// Whether one term of a filter matches one text.
//
// The text is the entry's name (or path) or a field value; callers hand it in
// already lower-cased when case_sensitive is 0, in every mode but regex.
// MatchTerm lower-cases its own view of the term. Neither input is changed.
#pragma once

#include <string_view>

#include "match/match_context.h"
#include "match/matched_units.h"
#include "match/search_mode.h"

namespace siftkit {

// Whether the term matches the text in the given mode; anchor asks for a
// match at the very start of the text. A mode outside the known ones matches.
// matched, when given, gets the units of the text the search used when the
// term holds: the substring found, the characters in order, regex group 0 of
// the term, Levenshtein's best window; nothing for a regex still being typed.
bool MatchTerm(std::u16string_view term, std::u16string_view text, SearchMode mode, bool anchor,
               const MatchContext& context, MatchedUnits* matched = nullptr);

// The term found in the text where at least one pair of code units fits only
// through CharsEquivalent; a start where every pair is plainly equal does not
// count. Never with use_pinyin and use_korean both off.
// at, when given, gets where it starts.
bool FindEquivalentSubstring(std::u16string_view term, std::u16string_view text, bool anchor,
                             const MatchContext& context, std::size_t* at = nullptr);

}  // namespace siftkit
