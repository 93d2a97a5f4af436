// Text exchanged with the 8-bit functions of content plug-ins, in the
// system's ANSI code page.
#pragma once

#include <string>
#include <string_view>

namespace siftkit {

// At most 32767 bytes, "?" for what the code page lacks. When the code page
// cannot take it (an empty text, or too long), each code unit's low byte.
std::string ToPluginText(std::u16string_view text);
// Never fails; ill-formed bytes become U+FFFD.
std::u16string FromPluginText(std::string_view bytes);

// The text in a plug-in buffer up to its terminator, or up to the buffer's
// end when the plug-in left none.
std::string_view TerminatedText(const char* buffer, std::size_t size);
std::u16string_view TerminatedText(const char16_t* buffer, std::size_t size);

}  // namespace siftkit
