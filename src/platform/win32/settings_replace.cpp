#include "platform/win32/settings_replace.h"

#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace siftkit::platform {

namespace {

constexpr DWORD kLockWaitMs = 10000;
// How long a writer keeps taking the text again while someone keeps changing
// the file (a program appending again and again).
constexpr DWORD kRetryMs = 5000;
constexpr std::size_t kLargestText = 64u << 20;

// Held for one write: the mutex is named after the file's full path, upper-
// cased as the file system compares names, so every process writing the same
// file meets the same one. A holder killed mid-write leaves it abandoned,
// which the next one takes over (the file itself is still whole: the write
// went into a copy).
class FileMutex {
 public:
  explicit FileMutex(const std::wstring& full_path) {
    std::wstring name = full_path;
    for (wchar_t& c : name)
      if (c == L'/') c = L'\\';
    ::CharUpperBuffW(name.data(), DWORD(name.size()));
    std::uint64_t hash = 14695981039346656037ull;
    for (wchar_t c : name) hash = (hash ^ std::uint16_t(c)) * 1099511628211ull;
    wchar_t hex[17];
    for (int i = 0; i < 16; ++i) hex[i] = L"0123456789abcdef"[(hash >> (60 - 4 * i)) & 15];
    hex[16] = 0;
    mutex_ = ::CreateMutexW(nullptr, FALSE, (L"Local\\siftkit-settings-" + std::wstring(hex)).c_str());
    if (mutex_ == nullptr) return;
    const DWORD got = ::WaitForSingleObject(mutex_, kLockWaitMs);
    held_ = got == WAIT_OBJECT_0 || got == WAIT_ABANDONED;
  }
  ~FileMutex() {
    if (held_) ::ReleaseMutex(mutex_);
    if (mutex_ != nullptr) ::CloseHandle(mutex_);
  }
  FileMutex(const FileMutex&) = delete;
  FileMutex& operator=(const FileMutex&) = delete;
  bool held() const { return held_; }

 private:
  HANDLE mutex_ = nullptr;
  bool held_ = false;
};

std::int64_t TimeOf(const std::wstring& path) { return ModificationTime(U16(path.data(), path.size())); }

bool ReadText(const std::wstring& path, std::string& bytes) {
  return ReadWholeFile(U16(path.data(), path.size()), bytes, kLargestText, nullptr);
}

bool CanCarry(UINT code_page, const std::wstring& text) {
  if (text.empty() || code_page == CP_UTF8) return true;
  BOOL used_default = FALSE;
  const int n = ::WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, text.data(), int(text.size()), nullptr, 0,
                                      nullptr, &used_default);
  if (n <= 0 || used_default) return false;
  std::string bytes(std::size_t(n), '\0');
  ::WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, text.data(), int(text.size()), bytes.data(), n, nullptr,
                        nullptr);
  std::wstring back(bytes.size(), L'\0');
  back.resize(
      std::size_t(::MultiByteToWideChar(code_page, 0, bytes.data(), int(bytes.size()), back.data(), int(back.size()))));
  return back == text;
}

bool HasByteOrderMark(const std::string& bytes) {
  return bytes.rfind("\xFF\xFE", 0) == 0 || bytes.rfind("\xFE\xFF", 0) == 0 || bytes.rfind("\xEF\xBB\xBF", 0) == 0;
}

// The 8-bit text as UTF-16 LE behind a byte-order mark, every character as
// the profile functions read it (the system's 8-bit code page), line ends and
// all.
std::string AsUtf16(const std::string& bytes) {
  std::wstring wide(bytes.size(), L'\0');
  if (!bytes.empty())
    wide.resize(
        std::size_t(::MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), wide.data(), int(wide.size()))));
  std::string out = "\xFF\xFE";
  for (wchar_t c : wide) {
    out += char(std::uint16_t(c) & 0xFF);
    out += char(std::uint16_t(c) >> 8);
  }
  return out;
}

bool WriteNewFile(const std::wstring& path, const std::string& bytes, DWORD attributes) {
  HANDLE file = ::CreateFileW(FilePath(U16(path.data(), path.size())).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              attributes, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD wrote = 0;
  const bool ok =
      bytes.empty() || (::WriteFile(file, bytes.data(), DWORD(bytes.size()), &wrote, nullptr) && wrote == bytes.size());
  ::CloseHandle(file);
  return ok;
}

void FlushToDisk(const std::wstring& path) {
  HANDLE file =
      ::CreateFileW(FilePath(U16(path.data(), path.size())).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  ::FlushFileBuffers(file);
  ::CloseHandle(file);
}

bool ApplyEdits(const std::wstring& path, const std::vector<ProfileEdit>& edits) {
  ForgetProfileCache(path);
  bool ok = true;
  for (const ProfileEdit& e : edits)
    ok = ok && ::WritePrivateProfileStringW(e.section.c_str(), e.key.c_str(), e.value.c_str(), path.c_str()) != 0;
  ForgetProfileCache(path);
  return ok;
}

bool NeedsWideText(const std::string& bytes, const std::vector<ProfileEdit>& edits) {
  if (HasByteOrderMark(bytes)) return false;
  const UINT code_page = ::GetACP();
  for (const ProfileEdit& e : edits)
    if (!CanCarry(code_page, e.section) || !CanCarry(code_page, e.key) || !CanCarry(code_page, e.value)) return true;
  return false;
}

// Where no copy can be made beside the file (a folder the process may not
// write into, a text too large to take whole): the profile functions write
// the file itself, still under the mutex.
ReplaceOutcome EditInPlace(const std::wstring& path, const std::vector<ProfileEdit>& edits, const std::string* text) {
  ReplaceOutcome out;
  out.before = TimeOf(path);
  if (text != nullptr && NeedsWideText(*text, edits)) {
    HANDLE file = ::CreateFileW(FilePath(U16(path.data(), path.size())).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return out;
    const std::string wide = AsUtf16(*text);
    DWORD wrote = 0;
    const bool ok = ::WriteFile(file, wide.data(), DWORD(wide.size()), &wrote, nullptr) && wrote == wide.size() &&
                    ::SetEndOfFile(file);
    ::CloseHandle(file);
    if (!ok) return out;
  }
  out.written = ApplyEdits(path, edits);
  out.after = TimeOf(path);
  return out;
}

}  // namespace

std::wstring FullSettingsPath(std::u16string_view path) {
  const std::wstring given = Wide(path);
  if (given.find_first_of(L"\\/") == std::wstring::npos && given.find(L':') == std::wstring::npos) {
    wchar_t windows[MAX_PATH];
    const UINT n = ::GetWindowsDirectoryW(windows, MAX_PATH);
    if (n > 0 && n < MAX_PATH) return std::wstring(windows, n) + L"\\" + given;
    return given;
  }
  const DWORD n = ::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  if (n == 0) return given;
  std::wstring full(n, L'\0');
  full.resize(::GetFullPathNameW(given.c_str(), n, full.data(), nullptr));
  return full;
}

void ForgetProfileCache(const std::wstring& full_path) {
  ::WritePrivateProfileStringW(nullptr, nullptr, nullptr, full_path.c_str());
}

// One name: the writers of this file take turns.
std::wstring CopyName(const std::wstring& full_path) { return full_path + L".saving"; }

void RemoveLeftCopy(const std::wstring& full_path) {
  const std::wstring copy = CopyName(full_path);
  if (::GetFileAttributesW(copy.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  // While we hold the mutex nobody is writing it.
  FileMutex lock(full_path);
  if (lock.held()) ::DeleteFileW(copy.c_str());
}

ReplaceOutcome ReplaceSettingsFile(const std::wstring& path, const std::vector<ProfileEdit>& edits) {
  FileMutex lock(path);
  if (!lock.held()) return {};
  const std::wstring copy = CopyName(path);
  const DWORD started = ::GetTickCount();
  for (;;) {
    const DWORD attributes = ::GetFileAttributesW(FilePath(U16(path.data(), path.size())).c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) return {};
    std::string text;
    if (exists && !ReadText(path, text)) return EditInPlace(path, edits, nullptr);
    ReplaceOutcome out;
    out.before = TimeOf(path);
    const DWORD copy_attributes =
        exists ? (attributes & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_HIDDEN;
    if (!WriteNewFile(copy, NeedsWideText(text, edits) ? AsUtf16(text) : text, copy_attributes))
      return EditInPlace(path, edits, exists ? &text : nullptr);
    if (!ApplyEdits(copy, edits)) {
      ::DeleteFileW(copy.c_str());
      return {};
    }
    FlushToDisk(copy);
    ::SetFileAttributesW(copy.c_str(),
                         exists && attributes != FILE_ATTRIBUTE_NORMAL ? attributes : FILE_ATTRIBUTE_ARCHIVE);
    // Someone without our mutex changed the file since it was read: start
    // again from their text. A rename refused while another program has the
    // file open (a shell appending to it) waits for it to close.
    std::string now;
    const bool still =
        exists ? ReadText(path, now) && now == text : ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
    if (still && ::MoveFileExW(copy.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      out.written = true;
      out.after = TimeOf(path);
      return out;
    }
    ::DeleteFileW(copy.c_str());
    if (::GetTickCount() - started > kRetryMs) return {};
    if (still) ::Sleep(1);
  }
}

}  // namespace siftkit::platform
