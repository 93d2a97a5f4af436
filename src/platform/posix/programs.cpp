// Services for our own programs on POSIX.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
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

// Points descriptors 1 and 2 at /dev/null and returns streams on duplicates of where they led
// before; on failure, plain stdout and stderr.
OwnStreams SetStandardStreamsAside() {
  // Text still buffered would otherwise come out after the switch, into /dev/null.
  std::fflush(stdout);
  std::fflush(stderr);
  // Numbers from 3 up, so a copy cannot take the place of a closed standard descriptor.
  const int out = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  const int err = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  std::FILE* own_out = out >= 0 ? ::fdopen(out, "w") : nullptr;
  std::FILE* own_err = err >= 0 ? ::fdopen(err, "w") : nullptr;
  // dup2 comes last, so descriptor 1 is untouched unless all else succeeded.
  const bool moved_out = own_out != nullptr && own_err != nullptr && null >= 0 && ::dup2(null, 1) >= 0;
  if (!moved_out || ::dup2(null, 2) < 0) {
    // Whatever was moved goes back, so the program still writes where it did.
    if (moved_out) ::dup2(out, 1);
    // fclose closes the descriptor too; the plain close is for one that fdopen did not take over.
    if (own_out != nullptr)
      std::fclose(own_out);
    else if (out >= 0)
      ::close(out);
    if (own_err != nullptr)
      std::fclose(own_err);
    else if (err >= 0)
      ::close(err);
    if (null >= 0) ::close(null);
    return {stdout, stderr};
  }
  ::close(null);
  // Messages appear as they are written, as on stderr.
  std::setvbuf(own_err, nullptr, _IONBF, 0);
  return {own_out, own_err};
}

std::u16string PluginFileName() { return u"siftkit.so"; }

char16_t PathSeparator() { return u'/'; }
char16_t DefaultPartSeparator() { return u';'; }
bool LinesEndWithCrLf() { return false; }
const char16_t kOtherPathSeparator = u'/';

std::u16string AbsolutePath(std::u16string_view path) {
  // realpath needs the path to exist; a missing one comes back as given, perhaps still relative.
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
    // readdir returns null at the end and on an error alike; only an errno cleared beforehand
    // tells them apart.
    errno = 0;
    const dirent* e = ::readdir(dir);
    if (e == nullptr) break;
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    names.push_back(BytesToName(name));
  }
  // Saved before closedir, which may change errno.
  const int error = errno;
  ::closedir(dir);
  if (error != 0) {
    if (why != nullptr) *why = std::strerror(error);
    return false;
  }
  return true;
}

}  // namespace siftkit::platform
