// Whether a term character stands for a different text character by the
// Pinyin or Korean rules. Not symmetric: the term's character comes first.
#pragma once

namespace siftkit {

int CharsEquivalent(char16_t term_char, char16_t text_char);

}  // namespace siftkit
