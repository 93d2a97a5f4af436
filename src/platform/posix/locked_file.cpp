#include "platform/posix/locked_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "platform/posix/posix_path.h"

namespace siftkit::platform {

namespace {

void Nap(long ns) {
  timespec t{0, ns};
  ::nanosleep(&t, nullptr);
}

FileIdentity IdentityOf(const struct stat& st) {
  return {true, st.st_dev, st.st_ino, st.st_size,
          std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool FstatIdentity(int fd, FileIdentity& out) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  out = IdentityOf(st);
  return true;
}

std::int64_t NowNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A lock holder is one of our saves, done in milliseconds; one that never lets
// go (a stopped process) must not hang the host's file manager. The first
// looks come quickly: another process saving again and again takes the lock
// back within microseconds of letting it go, and a slow look never gets it.
bool LockWithin(int fd, int operation, long budget_ns) {
  long nap = 20000;
  for (long waited = 0; waited < budget_ns; waited += nap, nap = std::min(nap * 2, 1000000L)) {
    if (::flock(fd, operation | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    Nap(nap);
  }
  return false;
}

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      Reset();
      fd = o.fd;
      o.fd = -1;
    }
    return *this;
  }
  ~Fd() { Reset(); }
  void Reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Opens the file at path and locks it; a file renamed away while we waited
// for its lock is no longer the settings file, so the one now there is taken.
// Answers the descriptor, or -1 with errno.
Fd OpenLocked(const std::string& path, int operation, bool create, bool require_lock) {
  // A reader waits a second at most, a writer ten, in all: a saver that keeps
  // losing the file to another one's replace (the other already holds the
  // new file's lock when this one looks) waits for that one's saves to end
  // instead of giving up after a count of them.
  const std::int64_t budget_ns = require_lock ? 10'000'000'000 : 1'000'000'000;
  const std::int64_t until_ns = NowNs() + budget_ns;
  for (std::int64_t left_ns = budget_ns; left_ns > 0; left_ns = until_ns - NowNs()) {
    // Without O_NONBLOCK, opening a named pipe waits for a writer.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (create ? O_CREAT : 0), 0666));
    if (fd.fd < 0) return Fd();
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      errno = EINVAL;
      return Fd();
    }
    if (!LockWithin(fd.fd, operation, long(left_ns))) {
      if (require_lock) return Fd();
      return fd;
    }
    struct stat now {};
    if (::stat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) return fd;
  }
  return Fd();
}

// Reads the descriptor's whole file; starts over when its size or times move
// while it is read, so the text is never a mixture or a part of a write
// another program is making.
bool ReadFd(int fd, std::string& bytes, FileIdentity& identity, std::size_t max_bytes) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (attempt > 8) Nap(1000000);
    struct stat a {}, b {};
    if (::fstat(fd, &a) != 0) return false;
    // Known even when the text is not: the time of a file too large to read
    // still tells the reload check that nothing changed.
    identity = IdentityOf(a);
    if (std::size_t(a.st_size) > max_bytes) return false;
    bytes.clear();
    bool ok = true;
    char chunk[65536];
    for (off_t at = 0;;) {
      const ssize_t got = ::pread(fd, chunk, sizeof chunk, at);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return false;
      if (got == 0) break;
      if (bytes.size() + std::size_t(got) > max_bytes) {
        ok = false;
        break;
      }
      bytes.append(chunk, std::size_t(got));
      at += got;
    }
    if (::fstat(fd, &b) != 0) return false;
    const bool still = a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
                       a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
                       a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
    if (!ok && still) return false;  // larger than the limit
    if (ok && still && bytes.size() == std::size_t(b.st_size)) {
      identity = IdentityOf(b);
      return true;
    }
  }
  bytes.clear();
  return false;
}

// Whether the mode bits let this process write the file. Not access(): a
// process running as root passes that for every file, but a file the user
// made read-only (chmod a-w) must stay as it is for root too.
bool ModeAllowsWriting(const struct stat& st, const std::string& path) {
  if (::geteuid() == 0) return (st.st_mode & 0222) != 0;
  if (::geteuid() == st.st_uid) return (st.st_mode & S_IWUSR) != 0;
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr std::size_t kRandomLength = 6;

std::string RandomName(const std::string& prefix) {
  static unsigned long long state = 0;
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  state = state * 6364136223846793005ull + 1442695040888963407ull + std::uint64_t(now.tv_nsec) +
          (std::uint64_t(::getpid()) << 32);
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = prefix;
  unsigned long long bits = state;
  for (std::size_t i = 0; i < kRandomLength; ++i, bits >>= 6) name.push_back(kChars[bits % 62]);
  return name;
}

// A file for the new text beside the target. Unnamed where the file system
// allows, so a process killed while writing leaves nothing; it gets a name
// only for the rename. Elsewhere a named one, ".NAME.XXXXXX".
struct Temp {
  Fd fd;
  std::string name;  // empty while unnamed
};

std::optional<Temp> MakeTemp(const std::string& target) {
  const std::string dir = DirectoryOf(target);
  Temp temp;
  // Locked from the start: a load sweeping leftovers passes over a
  // temporary file whose saver is alive.
  temp.fd = Fd(::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (temp.fd.fd >= 0) {
    ::flock(temp.fd.fd, LOCK_EX | LOCK_NB);
    return temp;
  }
  std::string name = dir + "." + BaseOf(target) + ".XXXXXX";
  temp.fd = Fd(::mkostemp(name.data(), O_CLOEXEC));
  if (temp.fd.fd < 0) return std::nullopt;
  ::flock(temp.fd.fd, LOCK_EX | LOCK_NB);
  temp.name = name;
  return temp;
}

// Gives an unnamed temporary file a name of our pattern beside the target.
bool NameTemp(Temp& temp, const std::string& target) {
  if (!temp.name.empty()) return true;
  const std::string prefix = DirectoryOf(target) + "." + BaseOf(target) + ".";
  const std::string proc = "/proc/self/fd/" + std::to_string(temp.fd.fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = RandomName(prefix);
    if (::linkat(temp.fd.fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ||
        ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temp.name = name;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

void Discard(Temp& temp) {
  if (!temp.name.empty()) ::unlink(temp.name.c_str());
  temp.name.clear();
  temp.fd.Reset();
}

// The temporary file with the new text and the old file's mode, owner and
// group; false when the owner cannot be kept (the caller then rewrites in
// place, which keeps it).
bool FillTemp(Temp& temp, std::string_view bytes, const struct stat& like) {
  if ((like.st_uid != ::geteuid() || like.st_gid != ::getegid()) && ::fchown(temp.fd.fd, like.st_uid, like.st_gid) != 0)
    return false;
  if (::fchmod(temp.fd.fd, like.st_mode & 07777) != 0) return false;
  return WriteAll(temp.fd.fd, bytes) && ::fsync(temp.fd.fd) == 0;
}

// The new text written over the old in the same file, for a directory that
// cannot hold a temporary file. Room is taken first, so a full disk fails
// before a byte changes.
bool RewriteInPlace(const std::string& target, std::string_view bytes, FileIdentity& after) {
  Fd out(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK));
  if (out.fd < 0) return false;
  if (!bytes.empty() && ::posix_fallocate(out.fd, 0, off_t(bytes.size())) != 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::pwrite(out.fd, bytes.data() + done, bytes.size() - done, off_t(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += std::size_t(put);
  }
  if (::ftruncate(out.fd, off_t(bytes.size())) != 0 || ::fsync(out.fd) != 0) return false;
  return FstatIdentity(out.fd, after);
}

}  // namespace

std::string FollowLinks(const std::string& path) {
  std::string at = path;
  for (int depth = 0; depth < 40; ++depth) {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(at.c_str(), buffer, sizeof buffer);
    if (n < 0 || std::size_t(n) >= sizeof buffer) return at;
    const std::string link(buffer, std::size_t(n));
    at = !link.empty() && link[0] == '/' ? link : DirectoryOf(at) + link;
  }
  return at;
}

namespace {
void CatchUp(const std::string& target, std::size_t max_bytes, int depth);
}  // namespace

bool ReadSettled(const std::string& path, std::string& bytes, FileIdentity& identity, std::size_t max_bytes) {
  bytes.clear();
  identity = FileIdentity{};
  // Our own in-place rewrites hold the exclusive lock; the shared one keeps
  // us from reading one half-done. Without the lock (a stuck holder) the read
  // still starts over on any change.
  CatchUp(FollowLinks(path), max_bytes, 0);
  Fd fd = OpenLocked(path, LOCK_SH, false, false);
  if (fd.fd < 0) return false;
  if (ReadFd(fd.fd, bytes, identity, max_bytes)) return true;
  bytes.clear();
  return false;
}

namespace {

using Edit = std::function<std::string(std::string_view)>;

// The file our last replace took the name from, watched until this process
// next reads or writes the settings: a program that had it open (an append
// of "echo x >> siftkit.ini" delayed past our look) wrote into a file that
// no longer has a name. Its late text is then carried over.
struct Watch {
  std::string target;
  Fd old;
  FileIdentity old_id;
  std::string old_text;
  FileIdentity ours_id;  // what we put at the name
  std::string ours_text;
  // What a late append is redone with (for a catch-up's replace, the
  // catch-up itself, so what it carried stays) and what a late rewrite is:
  // the save's own edit, since a rewrite supersedes what was carried.
  Edit append_edit;
  Edit rewrite_edit;
  std::int64_t until_ns;
};
// The last few, each for a few seconds: a writer stalled that long is gone.
constexpr std::size_t kWatched = 8;
constexpr std::int64_t kWatchNs = 5'000'000'000;
std::vector<Watch>& Watches() {
  static std::vector<Watch> watches;
  return watches;
}

void AddWatch(Watch watch) {
  std::vector<Watch>& watches = Watches();
  if (watches.size() >= kWatched) watches.erase(watches.begin());
  watch.until_ns = NowNs() + kWatchNs;
  watches.push_back(std::move(watch));
}

void CatchUp(const std::string& target, std::size_t max_bytes, int depth);

// append_edit, rewrite_edit: what a later catch-up applies to text written
// late into the file this replace takes the name from (see Watch).
ReplaceOutcome ReplaceCore(const std::string& target, const Edit& edit, const Edit& append_edit,
                           const Edit& rewrite_edit, std::size_t max_bytes, int depth) {
  ReplaceOutcome outcome;
  Fd base = OpenLocked(target, LOCK_EX, true, true);
  if (base.fd < 0) return outcome;
  struct stat st {};
  std::string text;
  FileIdentity read_id;
  if (::fstat(base.fd, &st) != 0 || !ReadFd(base.fd, text, read_id, max_bytes)) return outcome;
  outcome.before = read_id;
  if (!ModeAllowsWriting(st, target)) {
    outcome.result = ReplaceResult::read_only;
    outcome.after = read_id;
    return outcome;
  }
  // A program appending again and again changes the file while each round
  // writes and syncs; it stops some time, and until then we try again.
  const std::int64_t give_up_ns = NowNs() + 5'000'000'000;
  while (NowNs() < give_up_ns) {
    const std::string next = edit(text);
    if (next == text) {
      outcome.result = ReplaceResult::written;
      outcome.before = outcome.after = read_id;
      return outcome;
    }
    std::optional<Temp> temp = MakeTemp(target);
    if (temp && !FillTemp(*temp, next, st)) {
      Discard(*temp);
      temp.reset();
    }
    FileIdentity now;
    if (!FstatIdentity(base.fd, now)) return outcome;
    if (now != read_id) {
      // Written by someone else since we read it: edit the fresh text.
      if (temp) Discard(*temp);
      if (!ReadFd(base.fd, text, read_id, max_bytes)) return outcome;
      continue;
    }
    if (!temp) {
      // No temporary file here (a directory we may not write, an owner we
      // cannot give): the same file, rewritten under the lock.
      if (!RewriteInPlace(target, next, outcome.after)) return outcome;
      outcome.before = read_id;
      outcome.result = ReplaceResult::written;
      return outcome;
    }
    if (!NameTemp(*temp, target) || ::rename(temp->name.c_str(), target.c_str()) != 0) {
      Discard(*temp);
      return outcome;
    }
    temp->name.clear();
    FileIdentity written;
    FstatIdentity(temp->fd.fd, written);
    // A program that opened the old file just before the rename writes into
    // it a moment later: give it that moment before looking.
    Nap(1000000);
    const bool late = !FstatIdentity(base.fd, now) || now != read_id;
    outcome.result = ReplaceResult::written;
    outcome.before = read_id;
    outcome.after = written;
    // Unlocked: our other savers waiting for either file move on to the new
    // one, and so does the catch-up below.
    ::flock(base.fd, LOCK_UN);
    temp.reset();
    AddWatch(Watch{target, std::move(base), read_id, std::move(text), written, next, append_edit, rewrite_edit, 0});
    if (late && depth < 4) CatchUp(target, max_bytes, depth + 1);
    return outcome;
  }
  return outcome;
}

// Carries over what was written into files we took the name from after we
// took it: our text (perhaps appended to since) becomes the late text,
// edited, with those appends; if someone saved meanwhile, what was appended
// late still goes at the end (a late rewrite cannot be told apart from
// their save).
void CatchUp(const std::string& target, std::size_t max_bytes, int depth) {
  std::vector<Watch>& watches = Watches();
  if (watches.empty()) return;
  const std::int64_t now_ns = NowNs();
  std::vector<Watch> changed;
  for (auto w = watches.begin(); w != watches.end();) {
    FileIdentity now;
    if (w->target != target) {
      ++w;
    } else if (w->until_ns < now_ns || !FstatIdentity(w->old.fd, now)) {
      w = watches.erase(w);
    } else if (now != w->old_id) {
      changed.push_back(std::move(*w));
      w = watches.erase(w);
    } else {
      ++w;
    }
  }
  for (Watch& watch : changed) {
    std::string late;
    FileIdentity late_id;
    if (!ReadFd(watch.old.fd, late, late_id, max_bytes)) continue;
    const bool appended =
        late.size() > watch.old_text.size() && late.compare(0, watch.old_text.size(), watch.old_text) == 0;
    const std::string tail = appended ? late.substr(watch.old_text.size()) : std::string();
    // Late text redone: an append with what our write made of the text
    // before it, a rewrite (an editor's save into the file) with the save's
    // own edit.
    const Edit& redo = appended ? watch.append_edit : watch.rewrite_edit;
    // Text written late into the file this catch-up takes the name from is
    // appended to what this one carried, so the catch-up is what an append
    // there is redone with.
    const Edit carry = [ours = watch.ours_text, redo, late, tail](std::string_view text) {
      if (text.substr(0, ours.size()) == ours) return redo(late) + std::string(text.substr(ours.size()));
      return std::string(text) + tail;
    };
    std::string wrote;
    const ReplaceOutcome outcome = ReplaceCore(
        target,
        [&](std::string_view text) {
          wrote = carry(text);
          return wrote;
        },
        carry, watch.rewrite_edit, max_bytes, depth);
    // The writer may not be done with the old file (an editor between two
    // pieces of its save): keep watching it for what comes after.
    if (outcome.result == ReplaceResult::written) {
      watch.old_id = late_id;
      watch.old_text = std::move(late);
      watch.ours_id = outcome.after;
      watch.ours_text = std::move(wrote);
      if (watches.size() >= kWatched) watches.erase(watches.begin());
      watches.push_back(std::move(watch));
    }
  }
}

}  // namespace

ReplaceOutcome ReplaceLocked(const std::string& path, const Edit& edit, std::size_t max_bytes) {
  const std::string target = FollowLinks(path);
  CatchUp(target, max_bytes, 0);
  return ReplaceCore(target, edit, edit, edit, max_bytes, 0);
}

void CatchUpLateWrites(const std::string& path, std::size_t max_bytes) {
  if (Watches().empty()) return;
  CatchUp(FollowLinks(path), max_bytes, 0);
}

void RemoveStaleTemporaries(const std::string& path) {
  const std::string target = FollowLinks(path);
  const std::string dir = DirectoryOf(target);
  const std::string prefix = "." + BaseOf(target) + ".";
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  while (const dirent* e = ::readdir(listing)) {
    const std::string_view name = e->d_name;
    if (name.size() != prefix.size() + kRandomLength || name.substr(0, prefix.size()) != prefix) continue;
    struct stat st {};
    if (::fstatat(::dirfd(listing), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (st.st_mtim.tv_sec + 60 >= now.tv_sec) continue;
    // A saver that is still alive holds its temporary file locked.
    Fd held(::openat(::dirfd(listing), e->d_name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (held.fd >= 0 && ::flock(held.fd, LOCK_EX | LOCK_NB) == 0) ::unlinkat(::dirfd(listing), e->d_name, 0);
  }
  ::closedir(listing);
}

}  // namespace siftkit::platform
