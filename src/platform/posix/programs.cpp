// Services for our own programs on POSIX.
#include <dirent.h>
#include <errno.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix/posix_path.h"

namespace siftkit::platform {

std::vector<std::u16string> CommandLineArguments(int argc, char** argv) {
  std::vector<std::u16string> args;
  for (int i = 1; i < argc; ++i) args.push_back(BytesToName(argv[i]));
  return args;
}

void UseBinaryStandardStreams() {}

std::u16string PluginFileName() { return u"siftkit.so"; }

char16_t PathSeparator() { return u'/'; }
char16_t DefaultPartSeparator() { return u';'; }
bool LinesEndWithCrLf() { return false; }
const char16_t kOtherPathSeparator = u'/';

std::u16string AbsolutePath(std::u16string_view path) {
  char* full = ::realpath(NativePath(path).c_str(), nullptr);
  if (full == nullptr) return std::u16string(path);
  std::u16string out = BytesToName(full);
  ::free(full);
  return out;
}

bool ListDirectory(std::u16string_view path, std::vector<std::u16string>& names, std::string* why) {
  names.clear();
  DIR* dir = ::opendir(NativePath(path).c_str());
  if (dir == nullptr) {
    if (why != nullptr) *why = std::strerror(errno);
    return false;
  }
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(dir);
    if (e == nullptr) break;
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    names.push_back(BytesToName(name));
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) {
    if (why != nullptr) *why = std::strerror(error);
    return false;
  }
  return true;
}

}  // namespace siftkit::platform
