// The per-user configuration directory, by the XDG base directory rules, made
// only where it is the caller's own.
#include <errno.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"
#include "platform/posix/trust.h"
#include "platform/user_config.h"

namespace siftkit::platform {
namespace {

bool OwnedByCaller(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && st.st_uid == ::geteuid();
}

// HOME when it is absolute and the caller's own (or not there yet: it is
// then made only inside a directory of the caller's), else the user
// database's entry for the user the process acts as (whose files it makes):
// root run with another user's HOME (sudo -E) must not make root's
// directories there.
std::string HomeDirectory() {
  const char* home = ::getenv("HOME");
  struct stat st {};
  if (home != nullptr && home[0] == '/' && (::stat(home, &st) != 0 || st.st_uid == ::geteuid())) return home;
  const passwd* entry = ::getpwuid(::geteuid());
  if (entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') return entry->pw_dir;
  return home != nullptr && home[0] == '/' ? home : "";
}

// mkdir -p, each directory made private to the user, and only inside a
// directory of the caller's own; an existing one is left as it is.
bool MakeDirectories(const std::string& path, std::string& error) {
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    struct stat st {};
    if (::stat(part.c_str(), &st) == 0) continue;
    const std::string parent = part.substr(0, part.rfind('/') + 1);
    if (errno != ENOENT || !OwnedByCaller(parent)) {
      error = errno != ENOENT ? part + ": " + ::strerror(errno)
                              : part + ": cannot be made in " + parent + ", which belongs to another user";
      return false;
    }
    if (::mkdir(part.c_str(), 0700) == 0 || errno == EEXIST) continue;
    error = part + ": " + ::strerror(errno);
    return false;
  }
  // Ours and nobody else's, or not used at all.
  return OwnDirectory(path, error);
}

}  // namespace

std::u16string UserConfigDirectory(std::u16string_view name, std::string& error) {
  error.clear();
  std::string base;
  // A relative value is invalid by the XDG rules and ignored, and so is one
  // that belongs to someone else.
  const char* xdg = ::getenv("XDG_CONFIG_HOME");
  struct stat st {};
  if (xdg != nullptr && xdg[0] == '/' && (::stat(xdg, &st) != 0 || st.st_uid == ::geteuid())) {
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
