// The one UTF-16 to UTF-8 encoder, for the platform layers: the conversions
// in platform.h and the POSIX code page, which is UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace siftkit::platform {

// What a lone surrogate becomes: U+FFFD; '?'; or, for one of U+DC80..U+DCFF,
// the byte it stands for (others U+FFFD).
enum class LoneSurrogate { replacement, question_mark, unescape };

// Encodes in as UTF-8, appending to out.
void AppendUtf8(std::u16string_view in, std::string& out, LoneSurrogate lone);

}  // namespace siftkit::platform
