// File services on Windows.
#include <share.h>
#include <sys/stat.h>

#include <cstdio>

#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace siftkit::platform {

// Asks by name without opening a handle. Any failure, a denied query as well as a missing file,
// answers a default PathInfo.
PathInfo QueryPath(std::u16string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(FilePath(path).c_str(), GetFileExInfoStandard, &data)) return {};
  PathInfo info;
  info.exists = true;
  info.directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Widened before the shift, which would otherwise lose the high half: high 1 and low 5 make
  // 4294967301.
  info.size = (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  info.modification_time =
      std::int64_t((std::uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime);
  return info;
}

// The wide path goes to the system as it is: nothing to keep.
PathInfo QueryPath(std::u16string_view path, PlatformState&) { return QueryPath(path); }

// The time is in FILETIME units, 100 ns steps since 1601 in UTC, the same as SetModificationTime
// takes; 0 stands for a failed query.
std::int64_t ModificationTime(std::u16string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(FilePath(path).c_str(), GetFileExInfoStandard, &data)) return 0;
  return std::int64_t((std::uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime);
}

bool SetModificationTime(std::u16string_view path, std::int64_t time) {
  // FILE_FLAG_BACKUP_SEMANTICS is what lets a directory be opened. Asking only for
  // FILE_WRITE_ATTRIBUTES also admits a file marked read-only.
  HANDLE file = ::CreateFileW(FilePath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILETIME written;
  written.dwLowDateTime = DWORD(std::uint64_t(time) & 0xFFFFFFFFu);
  written.dwHighDateTime = DWORD(std::uint64_t(time) >> 32);
  // The null arguments leave the creation and last access times as they are.
  const bool ok = ::SetFileTime(file, nullptr, nullptr, &written) != 0;
  ::CloseHandle(file);
  return ok;
}

// All or nothing: on failure bytes ends up empty, even after a partial read. The reason goes to
// failure, which may be null and is set to none on success.
bool ReadWholeFile(std::u16string_view path, std::string& bytes, std::size_t max_bytes, ReadFailure* failure) {
  bytes.clear();
  ReadFailure why = ReadFailure::none;
  HANDLE file =
      ::CreateFileW(FilePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    why = ReadFailure::cannot_open;
  } else {
    // Closed however the read ends, a failed allocation of the text included.
    const struct Closer {
      HANDLE file;
      ~Closer() { ::CloseHandle(file); }
    } closer{file};
    LARGE_INTEGER size{};
    // Pipes and consoles can be opened by name too, but have no fixed size and could block the
    // read, so they count as cannot_open.
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &size)) {
      why = ReadFailure::cannot_open;
    } else if (std::uint64_t(size.QuadPart) > max_bytes) {
      // Refused by its size before anything is read.
      why = ReadFailure::too_large;
    } else {
      char chunk[65536];
      for (;;) {
        DWORD got = 0;
        const BOOL ok = ::ReadFile(file, chunk, sizeof chunk, &got, nullptr);
        // A successful read of no bytes is the end of the file.
        if (ok && got == 0) break;
        // A file that grows past the limit while it is read counts as too large.
        if (!ok || bytes.size() + got > max_bytes) {
          // A file of exactly max_bytes passes: with a limit of 100000, chunks of 65536 and 34464
          // add up to the limit and not past it.
          why = ok ? ReadFailure::too_large : ReadFailure::read_error;
          break;
        }
        bytes.append(chunk, got);
      }
    }
  }
  if (failure != nullptr) *failure = why;
  if (why != ReadFailure::none) bytes.clear();
  return why == ReadFailure::none;
}

// Unlike ReadWholeFile, a file longer than max_bytes is no failure: its first max_bytes bytes are
// the answer. A shorter file gives all it has.
bool ReadFileStart(std::u16string_view path, std::string& bytes, std::size_t max_bytes) {
  bytes.clear();
  HANDLE file =
      ::CreateFileW(FilePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = ::GetFileType(file) == FILE_TYPE_DISK;
  // Sized to the limit so that ReadFile writes straight into the string; the last resize trims it
  // to what arrived, or to nothing after an error.
  bytes.resize(ok ? max_bytes : 0);
  std::size_t got = 0;
  while (ok && got < max_bytes) {
    DWORD n = 0;
    if (!::ReadFile(file, bytes.data() + got, DWORD(max_bytes - got), &n, nullptr)) ok = false;
    // Ends the loop at the end of the file, with ok still true. A short read that is not the end
    // goes round again for the rest.
    if (n == 0) break;
    got += n;
  }
  ::CloseHandle(file);
  bytes.resize(ok ? got : 0);
  return ok;
}

// CREATE_ALWAYS also empties a file that is already there. Others may read it while it is written,
// but not write to it or delete it.
bool WriteNewFile(std::u16string_view path, std::string_view bytes) {
  HANDLE file = ::CreateFileW(FilePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  bool ok = ::WriteFile(file, bytes.data(), DWORD(bytes.size()), &put, nullptr) && put == bytes.size();
  // The handle is closed even after a failed write, and a failed close makes the answer false.
  if (!::CloseHandle(file)) ok = false;
  return ok;
}

bool AppendText(std::u16string_view path, std::string_view bytes) {
  // Text mode turns each line feed into CR LF; _SH_DENYNO lets a viewer read
  // and other writers append while the file is open.
  std::FILE* file = ::_wfsopen(Wide(path).c_str(), L"at", _SH_DENYNO);
  if (file == nullptr) return false;
  // Counted before line feeds are expanded: "a\n" counts as 2 although 3 bytes reach the file.
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Short text may still sit in the stream's buffer after fwrite, so a full disk can show only
  // here.
  if (std::fclose(file) != 0) ok = false;
  return ok;
}

}  // namespace siftkit::platform
