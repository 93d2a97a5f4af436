// A field value, as a content plug-in leaves it in the value buffer, turned
// into text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace siftkit {

inline constexpr std::size_t kValueBufferBytes = 32768;

// The text for a value of the given type in a buffer of kValueBufferBytes.
// Type 9 gives the text of one piece; types outside 1 to 11 give nothing.
// Reads never go past the buffer's end.
std::u16string ValueText(std::int32_t type, const unsigned char* buffer);

}  // namespace siftkit
