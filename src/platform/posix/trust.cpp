/*
 * Decides from type, owner and mode bits whether a directory or settings file may be used, with a
 * message in why when one of these rules it out. Both directory checks share one routine and
 * differ only in whether root counts as an owner besides the effective user. A file is looked at
 * only after its directory, and that of its link target if the path differs, has passed.
 */
#include "platform/posix/trust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/locked_file.h"

namespace siftkit::platform {

namespace {

// Keeps the slash: "/a/b.ini" gives "/a/", a bare name gives "./".
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// Owned by the caller or root, written by nobody else.
bool Safe(const struct stat& st, const std::string& path, bool root_counts, std::string& why) {
  if (st.st_uid != ::geteuid() && !(root_counts && st.st_uid == 0)) {
    why = path + " belongs to another user";
    return false;
  }
  // Mode 0664 is refused for its group bit; 0644 passes.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    why = path + " may be written by other users";
    return false;
  }
  return true;
}

bool CheckDirectory(const std::string& dir, bool root_counts, std::string& why) {
  struct stat st {};
  // stat follows links, so a linked directory is judged by its target.
  if (::stat(dir.c_str(), &st) != 0) {
    why = dir + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    why = dir + " is not a directory";
    return false;
  }
  return Safe(st, dir, root_counts, why);
}

}  // namespace

bool TrustedDirectory(const std::string& dir, std::string& why) { return CheckDirectory(dir, true, why); }

bool OwnDirectory(const std::string& dir, std::string& why) { return CheckDirectory(dir, false, why); }

bool TrustedSettingsFile(const std::string& path, std::string& why) {
  if (!TrustedDirectory(DirectoryOf(path), why)) return false;
  const std::string target = FollowLinks(path);
  if (target != path && !TrustedDirectory(DirectoryOf(target), why)) return false;
  struct stat st {};
  // A file that does not exist yet passes, as its directory already has.
  if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISLNK(st.st_mode)) {
    why = target + " is a link that is not followed";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    why = target + " is not a regular file";
    return false;
  }
  return Safe(st, target, true, why);
}

}  // namespace siftkit::platform
