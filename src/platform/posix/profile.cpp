// The settings-file functions on POSIX, over the INI text of ini_file.h.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/ini_file.h"
#include "platform/posix/posix_path.h"

namespace siftkit::platform {

namespace {

// Far above any settings file; a larger one reads as empty.
constexpr std::size_t kMaxFileBytes = 64u << 20;

std::string ReadOrEmpty(std::u16string_view path) {
  std::string bytes;
  ReadWholeFile(path, bytes, kMaxFileBytes);
  return bytes;
}

// Writes a temporary file beside the target and renames it over the target,
// so a crash or a full disk leaves either the old file or the new one, never
// a part of one.
bool ReplaceFile(const std::string& path, std::string_view bytes) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string temp = dir + ".siftkit.ini.XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  // Keep the permissions of the file being replaced; a new one gets the
  // usual mode for a created file.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    ::fchmod(fd, st.st_mode & 07777);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace

std::u16string ProfileReadString(std::u16string_view section, std::u16string_view key, std::u16string_view fallback,
                                 std::u16string_view path) {
  std::u16string value;
  if (!ini::FindValue(ReadOrEmpty(path), section, key, value)) {
    value.assign(fallback.substr(0, ini::kMaxValueUnits));
  }
  return value;
}

std::int32_t ProfileReadInt(std::u16string_view section, std::u16string_view key, std::int32_t fallback,
                            std::u16string_view path) {
  std::u16string value;
  // An empty value counts as missing, as with the Windows function.
  if (!ini::FindValue(ReadOrEmpty(path), section, key, value) || value.empty()) return fallback;
  return ini::LeadingInteger(value);
}

bool ProfileWriteString(std::u16string_view section, std::u16string_view key, std::u16string_view value,
                        std::u16string_view path) {
  // A file that is there but cannot be read (too large, not a regular file)
  // reads as empty; replacing it with the one key would throw away whatever
  // it holds.
  std::string content;
  if (!ReadWholeFile(path, content, kMaxFileBytes) && QueryPath(path).exists) return false;
  return ReplaceFile(NativePath(path), ini::SetValue(content, section, key, value));
}

}  // namespace siftkit::platform
