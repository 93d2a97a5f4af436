// Process and user services on POSIX.
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>

#include "platform/platform.h"

namespace siftkit::platform {

bool EscapeKeyPressed() { return false; }

std::uint16_t SystemDefaultLanguage() {
  // The locale variables in the order the C library consults them.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = ::getenv(name);
    if (v == nullptr || *v == '\0') continue;
    if (std::strncmp(v, "zh", 2) == 0) return 0x0804;
    if (std::strncmp(v, "ko", 2) == 0) return 0x0412;
    return 0x0409;
  }
  return 0x0409;
}

bool GetEnvironment(std::u16string_view name, std::u16string& value) {
  const char* v = ::getenv(Utf16ToUtf8(name).c_str());
  if (v == nullptr) return false;
  value = BytesToName(v);
  return true;
}

std::uint32_t ProcessId() { return std::uint32_t(::getpid()); }

void SetEnvironment(std::u16string_view name, std::u16string_view value, bool unset) {
  const std::string n = Utf16ToUtf8(name);
  if (unset)
    ::unsetenv(n.c_str());
  else
    ::setenv(n.c_str(), NameToBytes(value).c_str(), 1);
}

std::u16string OwnModulePath() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&OwnModulePath), &info) == 0 || info.dli_fname == nullptr) return {};
  std::string path = info.dli_fname;
  if (path.find('/') == std::string::npos) {
    // The main program started through PATH: dladdr names it by argv[0],
    // which says nothing of where it lies.
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) path.assign(self, std::size_t(n));
  }
  if (!path.empty() && path[0] != '/') {
    // A program started by a relative name: make it absolute.
    char* full = ::realpath(path.c_str(), nullptr);
    if (full != nullptr) {
      path = full;
      ::free(full);
    }
  }
  return BytesToName(path);
}

}  // namespace siftkit::platform
