// Rewriting texts through the replacement tables before they are compared.
#pragma once

#include <string>

#include "config/replacement_tables.h"

namespace siftkit {

// Replaces every character that has an entry by its replacement; inserted
// text is not looked at again.
void ApplyCharReplaceTable(std::u16string& text, const CharReplaceTable& table);

// At each position the longest key wins; replaced text is not looked at
// again.
std::u16string ApplyDictionary(std::u16string text, const Dictionary& dictionary);

}  // namespace siftkit
