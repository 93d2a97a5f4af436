#include "match/chars_equivalent.h"

namespace siftkit {

// The Pinyin and Korean rule sets are not built yet: no pair of different
// characters is equivalent, so every search is the plain one.
int CharsEquivalent(char16_t, char16_t) { return 0; }

}  // namespace siftkit
