// File services on POSIX.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"
#include "platform/posix/posix_path.h"

namespace siftkit::platform {

bool WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += std::size_t(put);
  }
  return true;
}

PathInfo QueryPath(std::u16string_view path) {
  PlatformState own;
  return QueryPath(path, own);
}

PathInfo QueryPath(std::u16string_view path, PlatformState& kept) {
  // Asked for every entry when content fields are in use: the bytes go
  // through the kept buffer rather than a new string each time.
  std::string& native = kept.path_bytes;
  NameToBytes(path, native);
  struct stat st {};
  if (::stat(native.c_str(), &st) != 0) return {};
  PathInfo info;
  info.exists = true;
  info.directory = S_ISDIR(st.st_mode);
  info.special = !info.directory && !S_ISREG(st.st_mode);
  info.size = std::uint64_t(st.st_size);
  info.modification_time = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return info;
}

std::int64_t ModificationTime(std::u16string_view path) {
  struct stat st {};
  if (::stat(NativePath(path).c_str(), &st) != 0) return 0;
  return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool SetModificationTime(std::u16string_view path, std::int64_t time) {
  const timespec times[2] = {{0, UTIME_OMIT}, {time_t(time / 1000000000), long(time % 1000000000)}};
  return ::utimensat(AT_FDCWD, NativePath(path).c_str(), times, 0) == 0;
}

bool ReadWholeFile(std::u16string_view path, std::string& bytes, std::size_t max_bytes, ReadFailure* failure) {
  bytes.clear();
  ReadFailure why = ReadFailure::none;
  // Without O_NONBLOCK, opening a named pipe waits for a writer: a pipe in
  // place of siftkit.ini would hang the host's file manager.
  const int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    why = ReadFailure::cannot_open;
  } else {
    // Closed however the read ends, a failed allocation of the text included.
    const struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      why = ReadFailure::cannot_open;
    } else if (std::uint64_t(st.st_size) > max_bytes) {
      why = ReadFailure::too_large;
    } else {
      char chunk[65536];
      for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got == 0) break;
        // A file that grows past the limit while it is read counts as too large.
        if (got < 0 || bytes.size() + std::size_t(got) > max_bytes) {
          why = got < 0 ? ReadFailure::read_error : ReadFailure::too_large;
          break;
        }
        bytes.append(chunk, std::size_t(got));
      }
    }
  }
  if (failure != nullptr) *failure = why;
  if (why != ReadFailure::none) bytes.clear();
  return why == ReadFailure::none;
}

bool ReadFileStart(std::u16string_view path, std::string& bytes, std::size_t max_bytes) {
  bytes.clear();
  const int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  bytes.resize(ok ? max_bytes : 0);
  std::size_t got = 0;
  while (ok && got < max_bytes) {
    const ssize_t n = ::read(fd, bytes.data() + got, max_bytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    got += std::size_t(n);
  }
  ::close(fd);
  bytes.resize(ok ? got : 0);
  return ok;
}

bool WriteNewFile(std::u16string_view path, std::string_view bytes) {
  const int fd = ::open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool ok = WriteAll(fd, bytes);
  return ::close(fd) == 0 && ok;
}

bool AppendText(std::u16string_view path, std::string_view bytes) {
  // O_NONBLOCK: opening a named pipe for writing would otherwise wait for a
  // reader; the check then keeps pipes and devices from getting the bytes.
  const int fd = ::open(NativePath(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return false;
  struct stat st {};
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && WriteAll(fd, bytes);
  return ::close(fd) == 0 && ok;
}

}  // namespace siftkit::platform
