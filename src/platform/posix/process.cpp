// Starting another program on POSIX.
#include <errno.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/posix_path.h"

extern char** environ;

namespace siftkit::platform {

void StartProgram(std::u16string_view program, std::u16string_view argument) {
  // Everything the child needs is prepared before fork: the child of a
  // threaded host may not allocate.
  std::string path = NativePath(program);
  // A relative name would run whatever lies in the host's working directory;
  // a directory, pipe or device is no program of ours.
  struct stat st {};
  if (path.empty() || path[0] != '/' || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  std::string arg = Utf16ToUtf8(argument);
  char* argv[] = {path.data(), arg.data(), nullptr};
  // A short-lived intermediate child spawns the program and exits at once;
  // the program is then adopted by init, so the host never has a zombie to
  // reap and the library needs no signal handler.
  const pid_t child = ::fork();
  if (child < 0) return;
  if (child == 0) {
    pid_t grandchild;
    ::posix_spawn(&grandchild, path.c_str(), nullptr, nullptr, argv, environ);
    ::_exit(0);
  }
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace siftkit::platform
