// The preview command on POSIX systems: /bin/sh -c in a process group of its
// own, so that ending it ends what it started too.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "interactive_preview.h"

extern char** environ;

namespace siftkit::host {

std::string PreviewCommand(std::string_view command, std::string_view entry) {
  // Single quotes keep every byte as it is but a single quote, which is
  // closed, given escaped and opened again.
  std::string quoted = "'";
  if (!entry.empty() && entry[0] == '-') quoted += "./";
  for (const char c : entry) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += '\'';
  std::string line;
  for (std::size_t i = 0; i < command.size(); ++i) {
    if (command.compare(i, 2, "{}") == 0) {
      line += quoted;
      ++i;
    } else {
      line += command[i];
    }
  }
  return line;
}

bool RunPreviewCommand(const std::string& command, const std::function<bool(std::string_view)>& output,
                       const std::function<bool()>& cancelled, std::string& why) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    why = std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawnattr_init(&attr);
  // Our threads block every signal and the host may ignore some: the command
  // starts with none blocked and each at its default.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t pid = 0;
  const int failed = ::posix_spawn(&pid, "/bin/sh", &actions, &attr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(fds[1]);
  if (failed != 0) {
    ::close(fds[0]);
    why = std::strerror(failed);
    return false;
  }
  char chunk[16384];
  for (;;) {
    if (cancelled()) break;
    pollfd p{fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, 20);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    const ssize_t got = ::read(fds[0], chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || !output(std::string_view(chunk, std::size_t(got)))) break;
  }
  ::close(fds[0]);
  // The shell is not reaped yet, so its group is still its own to end.
  ::kill(-pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return true;
}

}  // namespace siftkit::host
