// Rewriting texts through the replacement tables before they are compared.
#pragma once

#include <string>

namespace siftkit {

// Replaces every character that has an entry by its replacement; inserted
// text is not looked at again.
void ApplyCharReplaceTable(std::u16string& text);

// At each position the longest key wins; replaced text is not looked at
// again.
std::u16string ApplyDictionary(std::u16string text);

}  // namespace siftkit
