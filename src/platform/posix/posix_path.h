// Path text for POSIX calls: UTF-8, with backslashes read as separators.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace siftkit::platform {

inline std::string NativePath(std::u16string_view path) {
  std::string out = Utf16ToUtf8(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

// Writes every byte to the descriptor; false on the first failure.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace siftkit::platform
