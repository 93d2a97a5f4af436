// Whether one term of a filter matches one text.
//
// The text is the entry's name (or path) or a field value; callers hand it in
// already lower-cased when case_sensitive is 0, in every mode but regex.
// MatchTerm lower-cases its own view of the term. Neither input is changed.
#pragma once

#include <string_view>

#include "match/match_context.h"
#include "match/search_mode.h"

namespace siftkit {

// Whether the term matches the text in the given mode; anchor asks for a
// match at the very start of the text. A mode outside the known ones matches.
bool MatchTerm(std::u16string_view term, std::u16string_view text, SearchMode mode, bool anchor,
               const MatchContext& context);

// The term found in the text where at least one pair of code units fits only
// through CharsEquivalent; a start where every pair is plainly equal does not
// count. Never with use_pinyin and use_korean both off.
bool FindEquivalentSubstring(std::u16string_view term, std::u16string_view text, bool anchor,
                             const MatchContext& context);

}  // namespace siftkit
