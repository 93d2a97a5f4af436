// Levenshtein search: the fewest single-character edits (insert, delete,
// replace, exchange of neighbours) that turn a piece of the text into the
// term. Characters that fit through CharsEquivalent count as equal.
#pragma once

#include <string_view>

namespace siftkit {

// The largest distance that still matches; 1 at load, changed only by a
// digit after the leven activation character.
int& LevenLimit();

// With anchor 0 the piece may start anywhere; with a non-zero anchor it starts
// at the first text character. In both cases it may end anywhere.
int LevenshteinDistance(std::u16string_view term, std::u16string_view text, int anchor);

}  // namespace siftkit
