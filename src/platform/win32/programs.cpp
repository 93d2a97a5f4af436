// Services for our own programs on Windows.
#include "platform/win32/wide.h"  // windows.h first: shellapi.h needs it

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "platform/platform.h"

namespace siftkit::platform {

// Gives programs their arguments, standard streams, path conventions, error texts and directory
// listings. The arguments come from the system's UTF-16 command line, not from the parameters, and
// leave out the program's name. The two stream functions change stdin, stdout or stderr for the
// whole process; the others keep no state. ListDirectory words its failures through SystemMessage.
std::vector<std::u16string> CommandLineArguments(int, char**) {
  std::vector<std::u16string> args;
  int count = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (argv == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(U16(argv[i], ::wcslen(argv[i])));
  ::LocalFree(argv);
  return args;
}

void UseBinaryStandardStreams() {
  ::_setmode(::_fileno(stdin), _O_BINARY);
  ::_setmode(::_fileno(stdout), _O_BINARY);
}

// Duplicates both descriptors into streams of our own, then points the originals at NUL, so what
// other code prints to stdout or stderr vanishes while the returned streams still reach the old
// destination. Either both move or neither does.
OwnStreams SetStandardStreamsAside() {
  // Text already buffered must leave now, or it would later be flushed into NUL.
  std::fflush(stdout);
  std::fflush(stderr);
  const int out = ::_dup(::_fileno(stdout));
  const int err = ::_dup(::_fileno(stderr));
  const int null = ::_open("NUL", _O_RDWR | _O_BINARY);
  std::FILE* own_out = out >= 0 ? ::_fdopen(out, "wb") : nullptr;
  std::FILE* own_err = err >= 0 ? ::_fdopen(err, "wb") : nullptr;
  const bool moved_out = own_out != nullptr && own_err != nullptr && null >= 0 && ::_dup2(null, ::_fileno(stdout)) == 0;
  if (!moved_out || ::_dup2(null, ::_fileno(stderr)) != 0) {
    // Only stderr failed to move, so stdout is put back while its duplicate is still open.
    if (moved_out) ::_dup2(out, ::_fileno(stdout));
    // Closing a stream closes its descriptor too; _close is only for a duplicate that never got a
    // stream.
    if (own_out != nullptr)
      std::fclose(own_out);
    else if (out >= 0)
      ::_close(out);
    if (own_err != nullptr)
      std::fclose(own_err);
    else if (err >= 0)
      ::_close(err);
    if (null >= 0) ::_close(null);
    return {stdout, stderr};
  }
  ::_close(null);
  std::setvbuf(own_err, nullptr, _IONBF, 0);
  return {own_out, own_err};
}

std::u16string PluginFileName() { return sizeof(void*) == 8 ? u"siftkit64.dll" : u"siftkit.dll"; }

char16_t PathSeparator() { return u'\\'; }
char16_t DefaultPartSeparator() { return u'/'; }
bool LinesEndWithCrLf() { return true; }
const char16_t kOtherPathSeparator = u'\\';

std::u16string AbsolutePath(std::u16string_view path) {
  const std::wstring in = Wide(path);
  std::vector<wchar_t> buffer(32768);
  const DWORD got = ::GetFullPathNameW(in.c_str(), DWORD(buffer.size()), buffer.data(), nullptr);
  // For a short buffer the call returns the size it needs, not a length written, so the path is
  // handed back as given.
  if (got == 0 || got >= buffer.size()) return std::u16string(path);
  return U16(buffer.data(), got);
}

std::string SystemMessage(DWORD error) {
  char* text = nullptr;
  const DWORD n =
      ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  // The text is copied before the system's buffer is freed. A code without a text, say 12345,
  // becomes "error 12345".
  std::string out = n != 0 && text != nullptr ? std::string(text, n) : "error " + std::to_string(error);
  if (text != nullptr) ::LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.')) out.pop_back();
  return out;
}

bool ListDirectory(std::u16string_view path, std::vector<std::u16string>& names, std::string* why) {
  names.clear();
  std::wstring pattern = Wide(path);
  // Both "C:\data" and "C:\data\" become "C:\data\*"; an empty path lists the current directory.
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // No match at all, as in an empty drive root, is an empty listing and not a failure.
    if (error == ERROR_FILE_NOT_FOUND) return true;
    if (why != nullptr) *why = SystemMessage(error);
    return false;
  }
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    names.push_back(U16(name.data(), name.size()));
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
  return true;
}

}  // namespace siftkit::platform
