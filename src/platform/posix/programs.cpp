// Services for our own programs on POSIX.
#include <dirent.h>
#include <stdlib.h>

#include <algorithm>

#include "platform/platform.h"
#include "platform/posix/posix_path.h"

namespace siftkit::platform {

std::vector<std::u16string> CommandLineArguments(int argc, char** argv) {
  std::vector<std::u16string> args;
  for (int i = 1; i < argc; ++i) args.push_back(Utf8ToUtf16(argv[i]));
  return args;
}

void UseBinaryStandardStreams() {}

std::u16string PluginFileName() { return u"siftkit.so"; }

char16_t PathSeparator() { return u'/'; }
const char16_t kOtherPathSeparator = u'/';

std::u16string AbsolutePath(std::u16string_view path) {
  char* full = ::realpath(NativePath(path).c_str(), nullptr);
  if (full == nullptr) return std::u16string(path);
  std::u16string out = Utf8ToUtf16(full);
  ::free(full);
  return out;
}

bool ListDirectory(std::u16string_view path, std::vector<std::u16string>& names) {
  names.clear();
  DIR* dir = ::opendir(NativePath(path).c_str());
  if (dir == nullptr) return false;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    names.push_back(Utf8ToUtf16(name));
  }
  ::closedir(dir);
  return true;
}

}  // namespace siftkit::platform
