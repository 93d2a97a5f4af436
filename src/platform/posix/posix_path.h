// Path text for POSIX calls: UTF-8; a backslash is part of a name.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace siftkit::platform {

inline std::string NativePath(std::u16string_view path) {
  return Utf16ToUtf8(path);
}

// Writes every byte to the descriptor; false on the first failure.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace siftkit::platform
