// A field value, as a content plug-in leaves it in the value buffer, turned
// into text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace siftkit {

inline constexpr std::size_t kValueBufferBytes = 32768;

// The type numbers a plug-in's field and value functions answer; the numbers
// are the plug-in interface's. A value function may answer any other number
// too: a negative one for no value, anything else for a type it does not
// share with us.
enum class FieldType : std::int32_t {
  none = 0,             // no value to show; from the field function: no more fields
  int32 = 1,            // signed 32-bit integer
  int64 = 2,            // signed 64-bit integer
  floating = 3,         // 64-bit floating-point number
  date = 4,             // year, month, day: unsigned 16-bit each
  time = 5,             // hour, minute, second: unsigned 16-bit each
  boolean = 6,          // signed 32-bit integer, 0 for false
  choice = 7,           // 8-bit text, one choice out of several
  text = 8,             // 8-bit text
  full_text = 9,        // one piece of a longer 8-bit text
  file_time = 10,       // 100-ns intervals since 1601-01-01 UTC, 64-bit
  wide_text = 11,       // wide text
  wide_full_text = 12,  // one piece of a longer wide text
};

// The text for a value of the given type in a buffer of kValueBufferBytes.
// A full text (8-bit or wide) gives the text of one piece; types outside int32 to wide_text
// give nothing. Reads never go past the buffer's end.
std::u16string ValueText(FieldType type, const unsigned char* buffer);

}  // namespace siftkit
