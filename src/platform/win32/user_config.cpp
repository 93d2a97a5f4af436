// Windows file managers name their own settings file; our programs add none.
// What a program learns as it is used (a history) goes to the local
// application data.
#include "platform/user_config.h"

#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace siftkit::platform {

// Decides where a program keeps its own files and reads or replaces them whole. There is no
// configuration directory here, so this returns an empty path with no error, while
// UserStateDirectory makes a folder under LOCALAPPDATA. ReadOwnFile and ReplaceOwnFile both ask
// Plain first and refuse links and folders.
std::u16string UserConfigDirectory(std::u16string_view, std::string& error) {
  error.clear();
  return {};
}

std::u16string UserStateDirectory(std::u16string_view name, std::string& error) {
  error.clear();
  std::u16string base;
  if (!GetEnvironment(u"LOCALAPPDATA", base) || base.empty()) {
    error = "LOCALAPPDATA is not set";
    return {};
  }
  while (!base.empty() && IsPathSeparator(base.back())) base.pop_back();
  const std::u16string dir = base + u"\\" + std::u16string(name);
  // Only the last folder is created, and one left by an earlier run counts as success.
  if (!::CreateDirectoryW(FilePath(dir).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    error = NameToBytes(dir) + ": " + SystemMessage(::GetLastError());
    return {};
  }
  return dir + u"\\";
}

namespace {

// Absent: true with found false. A link (a reparse point) or a folder: false.
bool Plain(std::u16string_view path, bool& found, std::string& why) {
  const DWORD attributes = ::GetFileAttributesW(FilePath(path).c_str());
  found = attributes != INVALID_FILE_ATTRIBUTES;
  if (!found) return true;
  // Tested before the folder case, so a link to a folder is reported as a link.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    why = NameToBytes(path) + " is a link that is not followed";
  else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    why = NameToBytes(path) + " is not a regular file";
  return why.empty();
}

}  // namespace

bool ReadOwnFile(std::u16string_view path, std::string& bytes, std::size_t max_bytes, std::string& why) {
  why.clear();
  bool found = false;
  // An absent file returns false with why empty, which lets the caller tell it from a failed read.
  if (!Plain(path, found, why) || !found) return false;
  if (ReadWholeFile(path, bytes, max_bytes)) return true;
  why = NameToBytes(path) + " cannot be read";
  return false;
}

bool ReplaceOwnFile(std::u16string_view path, std::string_view bytes, std::string& why) {
  bool found = false;
  if (!Plain(path, found, why)) return false;
  // The new text is written beside the target, so the final rename stays within one folder and the
  // old file is whole until then.
  const std::u16string temp = std::u16string(path) + u".new";
  const HANDLE file =
      ::CreateFileW(FilePath(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    why = NameToBytes(temp) + ": " + SystemMessage(::GetLastError());
    return false;
  }
  DWORD written = 0;
  bool ok = ::WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size() &&
            ::FlushFileBuffers(file);
  // Taken before CloseHandle, which may change the last error; it is used only when a step failed.
  DWORD error = ::GetLastError();
  ::CloseHandle(file);
  // The handle shares nothing, so it has to be closed before this rename.
  if (ok && !::MoveFileExW(FilePath(temp).c_str(), FilePath(path).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
    error = ::GetLastError();
  }
  if (!ok) {
    why = NameToBytes(path) + ": " + SystemMessage(error);
    ::DeleteFileW(FilePath(temp).c_str());
  }
  return ok;
}

}  // namespace siftkit::platform
