// Path text for POSIX calls: the name's bytes (UTF-8, with the bytes kept
// from names that are not); a backslash is part of a name.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace siftkit::platform {

inline std::string NativePath(std::u16string_view path) { return NameToBytes(path); }

// Writes every byte to the descriptor; false on the first failure.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace siftkit::platform
