// The INI text behind the POSIX settings-file functions, worked on as bytes so
// that every line a write does not touch (comments, blank lines, other
// sections, unknown keys, their order and line ends) stays byte for byte.
//
// Lines: "[name]" opens a section, a line starting with ";" is a comment, a
// line holding "=" is a key; blanks around names and values do not count.
// Text is UTF-8; a byte order mark at the start is accepted and kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace siftkit::platform::ini {

// The longest value delivered, in UTF-16 code units.
inline constexpr std::size_t kMaxValueUnits = 32767;

// The value of the key in the first section of that name that holds it:
// trimmed, one pair of enclosing quotes (double or single) removed, cut to
// kMaxValueUnits. false when there is no such key.
bool FindValue(std::string_view content, std::u16string_view section, std::u16string_view key, std::u16string& value);

// The content with the key's value replaced, or the key added at the end of
// its section, or the section added at the end of the file.
std::string SetValue(std::string_view content, std::u16string_view section, std::u16string_view key,
                     std::u16string_view value);

// The integer at the start of a value as the Windows profile functions read it
// (checked under Wine): only the first kMaxIntegerUnits code units count;
// control characters and blanks are skipped, then an optional sign, then the
// prefix 0x, 0o or 0b (lower case) for base 16, 8 or 2, else base 10; digits
// up to the first one that does not fit the base, wrapping at 32 bits; 0
// without digits.
inline constexpr std::size_t kMaxIntegerUnits = 29;
std::int32_t LeadingInteger(std::u16string_view value);

}  // namespace siftkit::platform::ini
