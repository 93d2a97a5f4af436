/*
 * Converts text to and from the 8-bit code page through the platform layer, and finds where text
 * in a buffer ends.
 */
#include "content/plugin_text.h"

#include <algorithm>

#include "platform/platform.h"

namespace siftkit {

std::string ToPluginText(std::u16string_view text) {
  std::string out;
  if (platform::NarrowToCodePage(text, out, 32767)) return out;
  out.resize(text.size());
  std::transform(text.begin(), text.end(), out.begin(), [](char16_t c) { return char(c & 0xFF); });
  return out;
}

std::u16string FromPluginText(std::string_view bytes) { return platform::WidenFromCodePage(bytes); }

std::string_view TerminatedText(const char* buffer, std::size_t size) {
  // Without a terminator, find returns the buffer's end and the length is size. The view points
  // into the buffer, so it must not outlive it.
  return std::string_view(buffer, std::size_t(std::find(buffer, buffer + size, '\0') - buffer));
}

std::u16string_view TerminatedText(const char16_t* buffer, std::size_t size) {
  return std::u16string_view(buffer, std::size_t(std::find(buffer, buffer + size, u'\0') - buffer));
}

}  // namespace siftkit
