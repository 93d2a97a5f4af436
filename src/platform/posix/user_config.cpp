// The per-user configuration directory, by the XDG base directory rules, made
// only where it is the caller's own.
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"
#include "platform/posix/posix_path.h"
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

namespace {

// $VARIABLE/NAME/ when the variable is absolute and not another user's, else
// $HOME/FALLBACK/NAME/, made.
std::u16string UserDirectory(const char* variable, const char* fallback, std::u16string_view name, std::string& error) {
  error.clear();
  std::string base;
  // A relative value is invalid by the XDG rules and ignored, and so is one
  // that belongs to someone else.
  const char* xdg = ::getenv(variable);
  struct stat st {};
  if (xdg != nullptr && xdg[0] == '/' && (::stat(xdg, &st) != 0 || st.st_uid == ::geteuid())) {
    base = xdg;
  } else {
    const std::string home = HomeDirectory();
    if (home.empty()) {
      error = "no home directory";
      return {};
    }
    base = home + "/" + fallback;
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string dir = base + "/" + Utf16ToUtf8(name);
  if (!MakeDirectories(dir, error)) return {};
  return Utf8ToUtf16(dir + "/");
}

}  // namespace

std::u16string UserConfigDirectory(std::u16string_view name, std::string& error) {
  return UserDirectory("XDG_CONFIG_HOME", ".config", name, error);
}

std::u16string UserStateDirectory(std::u16string_view name, std::string& error) {
  return UserDirectory("XDG_STATE_HOME", ".local/state", name, error);
}

bool ReadOwnFile(std::u16string_view path, std::string& bytes, std::size_t max_bytes, std::string& why) {
  why.clear();
  const std::string native = NativePath(path);
  const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ELOOP)
      why = native + " is a link that is not followed";
    else if (errno != ENOENT)
      why = native + ": " + ::strerror(errno);
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (ok && !S_ISREG(st.st_mode)) {
    why = native + " is not a regular file";
    ok = false;
  }
  if (ok && st.st_uid != ::geteuid()) {
    why = native + " belongs to another user";
    ok = false;
  }
  if (ok && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    why = native + " may be written by other users";
    ok = false;
  }
  bytes.clear();
  char chunk[1 << 14];
  while (ok) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) why = native + ": " + ::strerror(errno);
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    bytes.append(chunk, std::size_t(got));
    if (bytes.size() > max_bytes) {
      why = native + " is too large";
      ok = false;
    }
  }
  ::close(fd);
  return ok;
}

bool ReplaceOwnFile(std::u16string_view path, std::string_view bytes, std::string& why) {
  const std::string native = NativePath(path);
  struct stat st {};
  if (::lstat(native.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode))
      why = native + " is a link that is not followed";
    else if (!S_ISREG(st.st_mode))
      why = native + " is not a regular file";
    else if (st.st_uid != ::geteuid())
      why = native + " belongs to another user";
    if (!why.empty()) return false;
  } else if (errno != ENOENT) {
    why = native + ": " + ::strerror(errno);
    return false;
  }
  std::string temp = native + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    why = native + ": cannot make a temporary beside it: " + ::strerror(errno);
    return false;
  }
  bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(temp.c_str(), native.c_str()) != 0) ok = false;
  if (!ok) {
    why = native + ": " + ::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  }
  // The rename is kept only once the directory's entry is on the disk.
  const std::size_t slash = native.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : native.substr(0, slash + 1);
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace siftkit::platform
