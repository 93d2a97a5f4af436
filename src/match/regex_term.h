// Regex mode: a term is a Perl-style pattern searched anywhere in the text.
#pragma once

#include <string>
#include <string_view>

#include "match/match_context.h"
#include "match/matched_units.h"

namespace siftkit {

// Whether the pattern built from the term occurs in the text (or, failing
// that, the literal term fits through the character equivalence). matched,
// when given, gets group 0 of the term where the pattern matched (the term
// matched alone there; the whole group 0 of the pattern when the term needs
// the pattern's tail to compile), or the literal term's units.
bool RegexTermMatch(std::u16string_view term, std::u16string_view text, bool anchor, const MatchContext& context,
                    MatchedUnits* matched = nullptr);

// The pattern searched for a term: from the start of the text when anchored,
// and reaching to its end, so a match covers the rest of the text.
void RegexPattern(std::u16string_view term, bool anchor, std::u16string& pattern);

// While the user is still typing a group, class or count the term is
// unbalanced; counting only net openings keeps the list from going empty.
bool RegexTermUnbalanced(std::u16string_view term);

}  // namespace siftkit
