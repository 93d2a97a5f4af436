// The per-user configuration directory, by the XDG base directory rules.
#include <errno.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"
#include "platform/user_config.h"

namespace siftkit::platform {
namespace {

// HOME when it is absolute, else the user database's entry for the user the
// process acts as (whose files it makes).
std::string HomeDirectory() {
  const char* home = ::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  const passwd* entry = ::getpwuid(::geteuid());
  return entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/' ? entry->pw_dir : "";
}

// mkdir -p, each directory made private to the user; an existing one is
// left as it is.
bool MakeDirectories(const std::string& path, std::string& error) {
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0700) == 0 || errno == EEXIST) continue;
    error = part + ": " + ::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = path + ": not a directory";
    return false;
  }
  return true;
}

}  // namespace

std::u16string UserConfigDirectory(std::u16string_view name, std::string& error) {
  error.clear();
  std::string base;
  // A relative value is invalid by the XDG rules and ignored.
  const char* xdg = ::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const std::string home = HomeDirectory();
    if (home.empty()) {
      error = "no home directory";
      return {};
    }
    base = home + "/.config";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string dir = base + "/" + Utf16ToUtf8(name);
  if (!MakeDirectories(dir, error)) return {};
  return Utf8ToUtf16(dir + "/");
}

}  // namespace siftkit::platform
