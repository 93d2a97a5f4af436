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
#include "platform/posix/settings_io.h"

namespace siftkit::platform {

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
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }
  void Reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

namespace {

LockedFileState& Files() { return Io().files; }

void Nap(long ns) {
  timespec t{0, ns};
  ::nanosleep(&t, nullptr);
}

FileIdentity IdentityOf(const struct stat& st) {
  return {true, st.st_dev, st.st_ino, st.st_size, std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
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

std::uint64_t HashOf(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

// A lock holder is one of our saves, done in milliseconds; one that never lets
// go (a stopped process) must not hang the host's file manager, so the caller
// says how long it may wait. The first looks come quickly: another process
// saving again and again takes the lock back within microseconds of letting
// it go, and a slow look never gets it.
bool LockUntil(int fd, std::int64_t until_ns) {
  for (long nap = 20000;; nap = std::min(nap * 2, 5000000L)) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    const std::int64_t left = until_ns - NowNs();
    if (left <= 0) {
      errno = EWOULDBLOCK;
      return false;
    }
    Nap(std::min<long>(nap, long(left)));
  }
}

// Opens the file at path (never through a link: the path is resolved
// already, so nothing swapped in since is followed) and locks it; a file
// renamed away while we waited for its lock is no longer the settings file,
// so the one now there is taken. Answers the descriptor, or -1 with errno
// (EWOULDBLOCK: the lock was not had in time).
Fd OpenLocked(const std::string& path, bool create, std::int64_t until_ns) {
  // A link left unresolved (one not to be followed): said as such, not as a
  // refused creation (with O_CREAT the kernel answers EACCES for it).
  struct stat link {};
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    errno = ELOOP;
    return Fd();
  }
  for (;;) {
    // Without O_NONBLOCK, opening a named pipe waits for a writer.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | (create ? O_CREAT : 0), 0666));
    if (fd.fd < 0) return Fd();
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      errno = EINVAL;
      return Fd();
    }
    if (!LockUntil(fd.fd, until_ns)) return Fd();
    struct stat now {};
    if (::lstat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) return fd;
    if (NowNs() >= until_ns) {
      errno = EWOULDBLOCK;
      return Fd();
    }
  }
}

// Reads the descriptor's whole file; starts over when its size or times move
// while it is read, so the text is never a mixture or a part of a write
// another program is making. A few tries only, a millisecond apart at most:
// a writer that stays part-way (a stopped one) must not hold the caller.
bool ReadFd(int fd, std::string& bytes, FileIdentity& identity, std::size_t max_bytes) {
  for (int attempt = 0; attempt < 12; ++attempt) {
    if (attempt > 4) Nap(1000000);
    struct stat a {
    }, b{};
    if (::fstat(fd, &a) != 0) return false;
    // Known even when the text is not: the time of a file too large to read
    // still tells the reload check that nothing changed.
    identity = IdentityOf(a);
    if (std::size_t(a.st_size) > max_bytes) return false;
    bytes.clear();
    bytes.reserve(std::size_t(a.st_size));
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
  std::uint64_t& state = Files().random_state;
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
// place, which keeps it), errno set on a failed write (a full disk).
bool FillTemp(Temp& temp, std::string_view bytes, const struct stat& like, int& error) {
  if ((like.st_uid != ::geteuid() || like.st_gid != ::getegid()) && ::fchown(temp.fd.fd, like.st_uid, like.st_gid) != 0)
    return false;
  if (::fchmod(temp.fd.fd, like.st_mode & 07777) != 0) return false;
  if (WriteAll(temp.fd.fd, bytes) && ::fsync(temp.fd.fd) == 0) return true;
  error = errno;
  return false;
}

// The rename is kept only once the directory's entry is on the disk.
void SyncDirectoryOf(const std::string& target) {
  Fd dir(::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd >= 0) ::fsync(dir.fd);
}

// The new text written over the old in the same file, for a directory that
// cannot hold a temporary file. Room is taken first, so a full disk fails
// before a byte changes.
bool RewriteInPlace(const std::string& target, std::string_view bytes, FileIdentity& after) {
  Fd out(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (out.fd < 0) return false;
  if (!bytes.empty()) {
    if (const int e = ::posix_fallocate(out.fd, 0, off_t(bytes.size())); e != 0) {
      errno = e;
      return false;
    }
  }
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
    struct stat link {};
    if (::lstat(at.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return at;
    // The kernel's protected-links rule, for the links we resolve ourselves:
    // in a sticky directory others may write, only a link of the caller's or
    // of the directory's owner is followed.
    struct stat dir {};
    if (::stat(DirectoryOf(at).c_str(), &dir) != 0) return at;
    if ((dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH) && link.st_uid != ::geteuid() && link.st_uid != dir.st_uid)
      return at;
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(at.c_str(), buffer, sizeof buffer);
    if (n < 0 || std::size_t(n) >= sizeof buffer) return at;
    const std::string target(buffer, std::size_t(n));
    at = !target.empty() && target[0] == '/' ? target : DirectoryOf(at) + target;
  }
  return at;
}

namespace {
void CatchUp(const std::string& target, std::size_t max_bytes, int depth, std::int64_t until_ns);
constexpr std::int64_t kCatchUpWaitNs = 50'000'000;
}  // namespace

bool ReadSettled(const std::string& path, std::string& bytes, FileIdentity& identity, std::size_t max_bytes) {
  bytes.clear();
  identity = FileIdentity{};
  const std::string target = FollowLinks(path);
  CatchUp(target, max_bytes, 0, NowNs() + kCatchUpWaitNs);
  LockedFileState& files = Files();
  // No lock: any process that may read the file could hold one. The text
  // counts when the file held still while it was read and is still the one
  // at the name; our own in-place rewrites change its times while they
  // write, so a read never keeps one half-done.
  Fd fd(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (fd.fd < 0) return false;
  struct stat st {};
  if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    identity = FileIdentity{};
    return false;
  }
  const bool read = ReadFd(fd.fd, bytes, identity, max_bytes);
  struct stat at {};
  const bool same = ::lstat(target.c_str(), &at) == 0 && at.st_dev == identity.device && at.st_ino == identity.inode;
  if (read && same) {
    files.good_path = target;
    files.good_bytes = bytes;
    files.good_identity = identity;
    return true;
  }
  bytes.clear();
  // Too large is an answer, not a mismatch.
  if (std::size_t(identity.size) > max_bytes && same) return false;
  if (files.good_path == target && files.good_identity.exists) {
    bytes = files.good_bytes;
    identity = files.good_identity;
    return true;
  }
  return false;
}

namespace {

constexpr std::size_t kWatched = 8;
constexpr std::int64_t kWatchNs = 5'000'000'000;

void AddWatch(Watch watch) {
  std::vector<Watch>& watches = Files().watches;
  if (watches.size() >= kWatched) watches.erase(watches.begin());
  watches.push_back(std::move(watch));
}

// The file a replace edits: the one at the name, locked, with the mode and
// owner the new file keeps and the text the edit is applied to.
struct Held {
  Fd base;
  struct stat st {};
  std::string text;
  FileIdentity read_id;
};

ReplaceOutcome Failed(ReplaceOutcome outcome, ReplaceResult result) {
  outcome.result = result;
  outcome.error = errno;
  return outcome;
}

// Locks the file at the name (made when missing) and reads it into held;
// nullopt when that is done, else why the replace cannot go on (errno set).
std::optional<ReplaceResult> LockAndRead(const std::string& target, std::size_t max_bytes, std::int64_t until_ns,
                                         Held& held) {
  held.base = OpenLocked(target, true, until_ns);
  if (held.base.fd < 0) {
    if (errno == EWOULDBLOCK) return ReplaceResult::busy;
    return errno == EINVAL || errno == ELOOP || errno == EISDIR ? ReplaceResult::refused : ReplaceResult::failed;
  }
  if (::fstat(held.base.fd, &held.st) != 0) return ReplaceResult::failed;
  if (std::size_t(held.st.st_size) > max_bytes) return ReplaceResult::refused;
  if (!ReadFd(held.base.fd, held.text, held.read_id, max_bytes)) return ReplaceResult::failed;
  return std::nullopt;
}

// The last good copy of this file is stale once we write: let go of it
// before the new text is made, so a save of a large file holds two texts,
// not three; the new text takes its place once it is at the name.
void ForgetGoodCopy(const std::string& target) {
  LockedFileState& files = Files();
  if (files.good_path == target) {
    files.good_path.clear();
    std::string().swap(files.good_bytes);
  }
}

void KeepAsGood(const std::string& target, std::string&& bytes, const FileIdentity& identity) {
  LockedFileState& files = Files();
  files.good_path = target;
  files.good_bytes = std::move(bytes);
  files.good_identity = identity;
}

// A temporary file beside the target holding bytes. None where the directory
// or the owner allows none (error stays 0: the caller rewrites in place) or
// where the write failed (error is its errno).
std::optional<Temp> FilledTemp(const std::string& target, std::string_view bytes, const struct stat& like, int& error) {
  std::optional<Temp> temp = MakeTemp(target);
  if (temp && !FillTemp(*temp, bytes, like, error)) {
    Discard(*temp);
    temp.reset();
  }
  return temp;
}

// No temporary file here (a directory we may not write, an owner we cannot
// give): the same file, rewritten under the lock.
ReplaceOutcome RewrittenInPlace(const std::string& target, std::string&& next, const FileIdentity& read_id,
                                ReplaceOutcome outcome) {
  if (!RewriteInPlace(target, next, outcome.after)) return Failed(outcome, ReplaceResult::failed);
  outcome.before = read_id;
  outcome.result = ReplaceResult::written;
  KeepAsGood(target, std::move(next), outcome.after);
  return outcome;
}

// Renames the filled temporary file over the target; false (errno set, the
// temporary file gone) when it cannot.
bool PutAtName(Temp& temp, const std::string& target) {
  if (!NameTemp(temp, target) || ::rename(temp.name.c_str(), target.c_str()) != 0) {
    const int e = errno;
    Discard(temp);
    errno = e;
    return false;
  }
  temp.name.clear();
  SyncDirectoryOf(target);
  return true;
}

// The new text is at the name: the replace is written, and the old file,
// let go, is watched for text a program that had it open writes into it
// late. Answers whether some came already.
bool HandOver(const std::string& target, Held& held, Temp& temp, std::string&& next, const TextEdit& append_edit,
              const TextEdit& rewrite_edit, ReplaceOutcome& outcome) {
  FileIdentity written;
  FstatIdentity(temp.fd.fd, written);
  // A program that opened the old file just before the rename writes into
  // it a moment later: give it that moment before looking.
  Nap(1000000);
  FileIdentity now;
  const bool late = !FstatIdentity(held.base.fd, now) || now != held.read_id;
  outcome.result = ReplaceResult::written;
  outcome.before = held.read_id;
  outcome.after = written;
  // Unlocked: our other savers waiting for either file move on to the new
  // one, and so does the catch-up that follows.
  ::flock(held.base.fd, LOCK_UN);
  temp.fd.Reset();
  AddWatch(Watch{target, std::make_shared<Fd>(std::move(held.base)), held.read_id, HashOf(held.text), written,
                 HashOf(next), append_edit, rewrite_edit, NowNs()});
  KeepAsGood(target, std::move(next), written);
  return late;
}

// append_edit, rewrite_edit: what a later catch-up applies to text written
// late into the file this replace takes the name from (see Watch).
ReplaceOutcome ReplaceCore(const std::string& target, const TextEdit& edit, const TextEdit& append_edit,
                           const TextEdit& rewrite_edit, std::size_t max_bytes, int depth, std::int64_t until_ns) {
  ReplaceOutcome outcome;
  Held held;
  if (const std::optional<ReplaceResult> refusal = LockAndRead(target, max_bytes, until_ns, held))
    return Failed(outcome, *refusal);
  outcome.before = held.read_id;
  if (!ModeAllowsWriting(held.st, target)) {
    outcome.result = ReplaceResult::read_only;
    outcome.after = held.read_id;
    return outcome;
  }
  ForgetGoodCopy(target);
  // A program appending again and again changes the file while each round
  // writes and syncs; past the caller's time the write stays to be done.
  for (bool first = true; first || NowNs() < until_ns; first = false) {
    std::string next = edit(held.text);
    if (next == held.text) {
      outcome.result = ReplaceResult::written;
      outcome.before = outcome.after = held.read_id;
      return outcome;
    }
    int error = 0;
    std::optional<Temp> temp = FilledTemp(target, next, held.st, error);
    // Out of room (or quota): in place would fail the same way.
    if (error != 0) {
      errno = error;
      return Failed(outcome, ReplaceResult::failed);
    }
    FileIdentity now;
    if (!FstatIdentity(held.base.fd, now)) return Failed(outcome, ReplaceResult::failed);
    if (now != held.read_id) {
      // Written by someone else since we read it: edit the fresh text.
      if (temp) Discard(*temp);
      if (!ReadFd(held.base.fd, held.text, held.read_id, max_bytes)) return Failed(outcome, ReplaceResult::failed);
      continue;
    }
    if (!temp) return RewrittenInPlace(target, std::move(next), held.read_id, outcome);
    if (!PutAtName(*temp, target)) return Failed(outcome, ReplaceResult::failed);
    const bool late = HandOver(target, held, *temp, std::move(next), append_edit, rewrite_edit, outcome);
    if (late && depth < 4) CatchUp(target, max_bytes, depth + 1, until_ns);
    return outcome;
  }
  errno = EWOULDBLOCK;
  return Failed(outcome, ReplaceResult::busy);
}

// The first `size` bytes of a descriptor's file; false when it holds fewer.
bool ReadPrefix(int fd, off_t size, std::string& out) {
  out.resize(std::size_t(size));
  for (off_t at = 0; at < size;) {
    const ssize_t got = ::pread(fd, out.data() + at, std::size_t(size - at), at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
  }
  return true;
}

// Takes out of the watches of target (of every file when target is empty)
// those whose old file changed; drops those past their time or whose old
// file can no longer be looked at.
std::vector<Watch> TakeChangedWatches(const std::string& target) {
  std::vector<Watch>& watches = Files().watches;
  const std::int64_t now_ns = NowNs();
  std::vector<Watch> changed;
  for (auto w = watches.begin(); w != watches.end();) {
    FileIdentity now;
    if (!target.empty() && w->target != target) {
      ++w;
    } else if (w->made_ns + kWatchNs < now_ns || !FstatIdentity(w->old->fd, now)) {
      w = watches.erase(w);
    } else if (now != w->old_id) {
      changed.push_back(std::move(*w));
      w = watches.erase(w);
    } else {
      ++w;
    }
  }
  return changed;
}

// The edit that carries late text (read from the watched old file) over into
// the file now at the name.
TextEdit CarryOver(const Watch& watch, const std::string& late) {
  const off_t old_size = watch.old_id.size;
  const bool appended = late.size() > std::size_t(old_size) &&
                        HashOf(std::string_view(late).substr(0, std::size_t(old_size))) == watch.old_hash;
  std::string tail = appended ? late.substr(std::size_t(old_size)) : std::string();
  // Late text redone: an append with what our write made of the text
  // before it, a rewrite (an editor's save into the file) with the save's
  // own edit.
  const TextEdit& redo = appended ? watch.append_edit : watch.rewrite_edit;
  // Text written late into the file this catch-up takes the name from is
  // appended to what this one carried, so the catch-up is what an append
  // there is redone with. The late text is read again from the old file
  // when needed rather than kept.
  return [ours_size = std::size_t(watch.ours_id.size), ours_hash = watch.ours_hash, redo, old = watch.old,
          late_size = off_t(late.size()), tail = std::move(tail)](std::string_view text) {
    std::string late_text;
    if (text.size() >= ours_size && HashOf(text.substr(0, ours_size)) == ours_hash &&
        ReadPrefix(old->fd, late_size, late_text))
      return redo(late_text) + std::string(text.substr(ours_size));
    return std::string(text) + tail;
  };
}

// The writer may not be done with the old file (an editor between two
// pieces of its save): it is watched again, from what it holds now and what
// the catch-up put at the name, for what comes after.
void WatchAgain(Watch&& watch, std::string_view late, const FileIdentity& late_id, const FileIdentity& ours_id,
                std::string_view wrote) {
  watch.old_id = late_id;
  watch.old_hash = HashOf(late);
  watch.ours_id = ours_id;
  watch.ours_hash = HashOf(wrote);
  AddWatch(std::move(watch));
}

// Carries over what was written into files we took the name from after we
// took it: our text (perhaps appended to since) becomes the late text,
// edited, with those appends; if someone saved meanwhile, what was appended
// late still goes at the end (a late rewrite cannot be told apart from
// their save).
//
// A catch-up that cannot land now (the old file still being written, the
// name locked by another of our savers past the wait) puts its watch back as
// it was: the old file still differs from what the watch saw, so the next
// look carries the late text over. Dropping it there lost a line appended
// late whenever the other saver held the lock a moment too long.
void CatchUp(const std::string& target, std::size_t max_bytes, int depth, std::int64_t until_ns) {
  if (Files().watches.empty()) return;
  for (Watch& watch : TakeChangedWatches(target)) {
    std::string late;
    FileIdentity late_id;
    if (!ReadFd(watch.old->fd, late, late_id, max_bytes)) {
      AddWatch(std::move(watch));
      continue;
    }
    const TextEdit carry = CarryOver(watch, late);
    std::string wrote;
    const ReplaceOutcome outcome = ReplaceCore(
        watch.target,
        [&](std::string_view text) {
          wrote = carry(text);
          return wrote;
        },
        carry, watch.rewrite_edit, max_bytes, depth, until_ns);
    if (outcome.result == ReplaceResult::written)
      WatchAgain(std::move(watch), late, late_id, outcome.after, wrote);
    else
      AddWatch(std::move(watch));
  }
}

}  // namespace

ReplaceOutcome ReplaceLocked(const std::string& path, const TextEdit& edit, std::size_t max_bytes,
                             std::int64_t lock_wait_ns) {
  const std::int64_t until_ns = NowNs() + lock_wait_ns;
  const std::string target = FollowLinks(path);
  CatchUp(target, max_bytes, 0, until_ns);
  return ReplaceCore(target, edit, edit, edit, max_bytes, 0, until_ns);
}

void CatchUpLateWrites(const std::string& path, std::size_t max_bytes) {
  if (Files().watches.empty()) return;
  CatchUp(FollowLinks(path), max_bytes, 0, NowNs() + kCatchUpWaitNs);
}

void CatchUpLateWritesAtExit(std::size_t max_bytes) {
  std::vector<Watch>& watches = Files().watches;
  if (watches.empty()) return;
  // A writer that opened the old file just before our rename writes a few
  // milliseconds later; a batch host that exits at once would otherwise be
  // gone before it looks. On a busy machine the writer's turn may come tens
  // of milliseconds late.
  constexpr std::int64_t kSettleNs = 50'000'000;
  const std::int64_t youngest = watches.back().made_ns;
  if (const std::int64_t left = youngest + kSettleNs - NowNs(); left > 0) Nap(long(left));
  // Empty target: every watched file. The lock may be another saver's for a
  // moment, as at any other catch-up; with no wait the late text was lost.
  CatchUp(std::string(), max_bytes, 0, NowNs() + kCatchUpWaitNs);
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
    if (st.st_uid != ::geteuid() || st.st_mtim.tv_sec + 60 >= now.tv_sec) continue;
    // A saver that is still alive holds its temporary file locked.
    Fd held(::openat(::dirfd(listing), e->d_name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (held.fd >= 0 && ::flock(held.fd, LOCK_EX | LOCK_NB) == 0) ::unlinkat(::dirfd(listing), e->d_name, 0);
  }
  ::closedir(listing);
}

}  // namespace siftkit::platform
