// Cuts the text before a separator off a wide string.
#pragma once

#include <string>
#include <string_view>

namespace siftkit {

// The first occurrence of the separator counts. Without one, token takes the
// whole text and text becomes empty; otherwise token takes what precedes it
// and text keeps what follows it. token is always overwritten.
void SplitOff(std::u16string& token, std::u16string& text, std::u16string_view separator);

// The same on views, for the evaluation, which only reads the filter.
void SplitOff(std::u16string_view& token, std::u16string_view& text, std::u16string_view separator);

}  // namespace siftkit
