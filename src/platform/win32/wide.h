// char16_t and wchar_t are both UTF-16 code units on Windows.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace siftkit::platform {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

inline std::wstring Wide(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }
inline const wchar_t* W(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }
inline std::u16string U16(const wchar_t* s, std::size_t n) {
  return std::u16string(reinterpret_cast<const char16_t*>(s), n);
}

// The system's text for an error code, without the trailing line end.
std::string SystemMessage(DWORD error);

// A path for the file functions. A drive-absolute path of MAX_PATH or more
// goes in the extended-length form, which has no such limit but takes
// backslashes only.
inline std::wstring FilePath(std::u16string_view s) {
  std::wstring w = Wide(s);
  const bool drive_absolute = w.size() >= 3 && w[1] == L':' && (w[2] == L'\\' || w[2] == L'/');
  if (w.size() < MAX_PATH || !drive_absolute) return w;
  for (wchar_t& c : w)
    if (c == L'/') c = L'\\';
  return L"\\\\?\\" + w;
}

}  // namespace siftkit::platform
