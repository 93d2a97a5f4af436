// What the content plug-in host needs from Windows: the ANSI code page, short
// paths and local calendar time.
#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace siftkit::platform {

// Fails as a whole when the result needs more than max_bytes bytes: five ASCII letters with a
// limit of 4 give false and an empty out, not four letters. Empty text is false too.
bool NarrowToCodePage(std::u16string_view text, std::string& out, std::size_t max_bytes) {
  out.clear();
  if (text.empty()) return false;
  out.resize(max_bytes);
  // A character the code page lacks becomes "?" and still counts as success. The explicit length
  // means no terminator is written or counted.
  const int got =
      ::WideCharToMultiByte(CP_ACP, 0, W(text.data()), int(text.size()), out.data(), int(max_bytes), "?", nullptr);
  if (got <= 0) {
    out.clear();
    return false;
  }
  out.resize(std::size_t(got));
  return true;
}

bool NarrowPathToCodePage(std::u16string_view path, std::string& out, std::size_t max_bytes) {
  return NarrowToCodePage(path, out, max_bytes);
}

std::u16string WidenFromCodePage(std::string_view bytes) {
  if (bytes.empty()) return {};
  // This first call only measures, so the second has exactly the room it needs.
  const int need = ::MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, bytes.data(), int(bytes.size()), nullptr, 0);
  if (need <= 0) return {};
  std::u16string out(std::size_t(need), u'\0');
  const int got = ::MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, bytes.data(), int(bytes.size()),
                                        reinterpret_cast<wchar_t*>(out.data()), need);
  out.resize(got > 0 ? std::size_t(got) : 0);
  return out;
}

bool ShortPath(std::u16string_view path, std::u16string& out) {
  out.clear();
  const std::wstring wide = Wide(path);
  std::wstring buffer(32768, L'\0');
  const DWORD got = ::GetShortPathNameW(wide.c_str(), buffer.data(), DWORD(buffer.size()));
  // Success answers the length without the terminator; a buffer too small answers the size needed
  // with it, hence the >= test.
  if (got == 0 || got >= buffer.size()) return false;
  out = U16(buffer.data(), got);
  return true;
}

bool FileTimeToLocalCalendar(std::uint64_t file_time, CalendarTime& out) {
  // FILETIME takes the low half first: 0x0000000100000002 becomes {2, 1}.
  FILETIME utc{DWORD(file_time & 0xFFFFFFFFu), DWORD(file_time >> 32)};
  FILETIME local{};
  SYSTEMTIME st{};
  // On failure out keeps its old values.
  if (!::FileTimeToLocalFileTime(&utc, &local) || !::FileTimeToSystemTime(&local, &st)) return false;
  out.year = st.wYear;
  out.month = st.wMonth;
  out.day = st.wDay;
  out.hour = st.wHour;
  out.minute = st.wMinute;
  out.second = st.wSecond;
  return true;
}

}  // namespace siftkit::platform
