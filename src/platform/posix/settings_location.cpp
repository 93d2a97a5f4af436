// Where the settings go on POSIX when no other place serves.
#include <errno.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/posix_path.h"

namespace siftkit::platform {

namespace {

bool Absolute(std::u16string_view path) {
  const std::string native = NativePath(path);
  return !native.empty() && native[0] == '/';
}

// The per-user configuration directory of the XDG base directory rules: a
// relative XDG_CONFIG_HOME is to be ignored.
std::string ConfigHome() {
  const char* xdg = ::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = ::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config";
  if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/')
    return std::string(pw->pw_dir) + "/.config";
  return {};
}

// Creates each missing level with mode 0700; true when the directory is
// there in the end.
bool MakeDirectories(const std::string& dir) {
  for (std::size_t at = 1; at <= dir.size(); ++at) {
    if (at != dir.size() && dir[at] != '/') continue;
    const std::string level = dir.substr(0, at);
    if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::u16string FallbackSettingsDirectory(std::u16string_view host_dir) {
  if (Absolute(host_dir)) return std::u16string(host_dir);
  const std::string home = ConfigHome();
  if (home.empty()) return {};
  const std::string dir = home + "/siftkit";
  if (!MakeDirectories(dir)) return {};
  return Utf8ToUtf16(dir + "/");
}

bool IsSettingsPathFixed(std::u16string_view path) { return Absolute(path); }

}  // namespace siftkit::platform
