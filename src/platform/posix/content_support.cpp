// What the content plug-in host needs from POSIX: UTF-8 as the 8-bit code
// page, no short paths, and local calendar time.
#include <ctime>

#include "platform/platform.h"
#include "platform/utf.h"

namespace siftkit::platform {

namespace {

bool NarrowWith(std::u16string_view text, std::string& out, std::size_t max_bytes, LoneSurrogate lone) {
  out.clear();
  if (text.empty()) return false;
  AppendUtf8(text, out, lone);
  if (out.size() > max_bytes) {
    out.clear();
    return false;
  }
  return true;
}

}  // namespace

bool NarrowToCodePage(std::u16string_view text, std::string& out, std::size_t max_bytes) {
  return NarrowWith(text, out, max_bytes, LoneSurrogate::question_mark);
}

// A name's lone surrogates are the bytes it had.
bool NarrowPathToCodePage(std::u16string_view path, std::string& out, std::size_t max_bytes) {
  return NarrowWith(path, out, max_bytes, LoneSurrogate::unescape);
}

std::u16string WidenFromCodePage(std::string_view bytes) { return Utf8ToUtf16(bytes); }

bool ShortPath(std::u16string_view, std::u16string& out) {
  out.clear();
  return false;
}

bool FileTimeToLocalCalendar(std::uint64_t file_time, CalendarTime& out) {
  // The largest value the Windows conversion accepts; beyond it both fail.
  if (file_time > 0x7FFFFFFFFFFFFFFFull) return false;
  const std::time_t now = std::time(nullptr);
  std::tm local_now{};
  if (::localtime_r(&now, &local_now) == nullptr) return false;
  const std::int64_t unix_seconds = std::int64_t(file_time / 10000000u) - 11644473600LL;
  const std::time_t shifted = std::time_t(unix_seconds + local_now.tm_gmtoff);
  std::tm t{};
  if (::gmtime_r(&shifted, &t) == nullptr) return false;
  out.year = std::uint16_t(t.tm_year + 1900);
  out.month = std::uint16_t(t.tm_mon + 1);
  out.day = std::uint16_t(t.tm_mday);
  out.hour = std::uint16_t(t.tm_hour);
  out.minute = std::uint16_t(t.tm_min);
  out.second = std::uint16_t(t.tm_sec);
  return true;
}

}  // namespace siftkit::platform
