// Whether a term character stands for a different text character by the
// Pinyin or Korean rules. Not symmetric: the term's character comes first.
#pragma once

#include <string_view>

#include "match/match_context.h"

namespace siftkit {

bool CharsEquivalent(char16_t term_char, char16_t text_char, const MatchContext& context);

// Whether any character of the text could be stood for by another one under
// the rule sets switched on. Every rule is keyed on the text character lying
// in one of a few ranges, so a text without such a character (every ASCII
// name) needs plain comparisons only.
bool MayHaveEquivalents(std::u16string_view text, const MatchContext& context);

}  // namespace siftkit
